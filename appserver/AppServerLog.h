#pragma once

#include <QLoggingCategory>

namespace Tarvo::AppServer {

// The server's own lines: start, stop, configuration, account sets, notices. Sign-ons, sign-offs
// and refusals are the channel's audit lines (tarvo.channel.audit).
Q_DECLARE_LOGGING_CATEGORY(lcAppServer)

} // namespace Tarvo::AppServer
