#pragma once

#include "Result.h"
#include "appserver_global.h"

#include <QString>

namespace Tarvo::AppServer {

struct ServerConfig;

// The one place that says which client version is the site's newest: the patch service
// announces it, and a workstation below it refuses to sign in until it is upgraded. Asked at
// every patch exchange, so a change takes effect without a restart of the server.
//
// With a release store ([Releases] Folder) it is the newest release published there, so that
// what is announced is always what the upgrader can fetch; empty while none is published.
// Without one it is [Patch] NewestVersion of the server's configuration file (a site that
// upgrades its workstations otherwise); empty, and nothing announced, when none is set or the
// value is not a version (a warning in the log).
TARVO_APPSERVER_EXPORT QString newestClientVersion(const ServerConfig &config);

// [Patch] NewestVersion of `configFile`: four dotted numbers, or empty when none is set; the
// administrator's message when the value is something else.
TARVO_APPSERVER_EXPORT Result<QString> configuredNewestVersion(const QString &configFile);

} // namespace Tarvo::AppServer
