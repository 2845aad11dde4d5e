#pragma once

#include "Result.h"
#include "appserver_global.h"

#include <QObject>
#include <QStringList>

class QLocalServer;

namespace Tarvo::AppServer {

class LiveSessions;

// Where `tarvo-appserver status` reaches the running server: a local socket beside the
// configuration file (on Windows a named pipe named after it), open to the server's own account
// only and never to the network. A peer that connects is sent the live sessions as lines of text
// and the connection is closed; nothing it sends is read.
class TARVO_APPSERVER_EXPORT StatusEndpoint final : public QObject
{
    Q_OBJECT

public:
    explicit StatusEndpoint(const LiveSessions &sessions, QObject *parent = nullptr);
    ~StatusEndpoint() override;

    // The local socket's name for the server of `configFile`.
    static QString nameFor(const QString &configFile);
    // Listens for the server of `configFile`; the reason when it cannot (another server of the
    // same configuration runs, the folder cannot be written).
    Result<> listen(const QString &configFile);
    void close();

    // The status lines of the server of `configFile`, as the status command prints them.
    static Result<QStringList> query(const QString &configFile, int timeoutMs = 5000);

private:
    void answer();

    const LiveSessions &m_sessions;
    QLocalServer *m_server;
};

} // namespace Tarvo::AppServer
