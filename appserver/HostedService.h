#pragma once

#include "Result.h"
#include "appserver_global.h"

#include <QHostAddress>
#include <QString>

namespace Tarvo::AppServer {

// A service of the site that the application server runs beside the channel, on a port of its
// own: the patch service on the patch port ([Server] PatchPort, 8091). The server starts it on
// its network thread once the channel listens, on the server's listen address, and stops it
// when the server stops. A service that needs to block does so on threads of its own.
class TARVO_APPSERVER_EXPORT HostedService
{
public:
    virtual ~HostedService();

    // For log lines: "patch service".
    virtual QString name() const = 0;
    // Starts listening; the reason, fit for the log, when it cannot.
    virtual Result<> start(const QHostAddress &address, quint16 port) = 0;
    virtual void stop() = 0;
};

} // namespace Tarvo::AppServer
