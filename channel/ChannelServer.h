#pragma once

#include "ChannelTypes.h"
#include "RequestHandler.h"
#include "ScramVerifier.h"
#include "ServerSettings.h"
#include "SignOnThrottle.h"
#include "channel_global.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <optional>

class QThread;

namespace Tarvo::Channel {

class ServerSession;
class SocketListener;
class StatementWatch;

// The application server's end of the channel: listens on the configured address and port (TLS
// when configured), signs workstations on by SCRAM-SHA-256 against the organisation table, and
// then moves each signed-on session to a thread of its own, where its requests are read, run by
// a RequestHandler of its own (made by the factory) and answered. Watches the requests running
// there (StatementWatch). Lives on one thread (the network thread); call it only there.
class TARVO_CHANNEL_EXPORT ChannelServer final : public QObject
{
    Q_OBJECT

public:
    ChannelServer(ServerSettings settings,
                  RequestHandlerFactory factory,
                  QObject *parent = nullptr);
    // Closes every connection at once, stops the requests running and waits a little for the
    // sessions' threads to end (waitForThreads).
    ~ChannelServer() override;

    // Organisation name → verifier; names are NFKC-normalised here. Sessions already signed on
    // stay; later sign-ons use the new table.
    void setOrganisations(const QHash<QString, ScramVerifier> &organisations);

    bool listen();
    bool isListening() const;
    QString errorString() const;
    quint16 serverPort() const;
    const ServerSettings &settings() const { return m_settings; }

    // The newest live signed-on session of the workstation with `clientId`.
    std::optional<SessionInfo> findSession(const QByteArray &clientId) const;
    // The live signed-on session with `clientId` that issued `noticeToken` (compared in
    // constant time).
    std::optional<SessionInfo> findSession(const QByteArray &clientId,
                                           const QByteArray &noticeToken) const;
    QList<SessionInfo> sessions() const;

    // A clean stop: no new connections; connections not yet signed on close at once; signed-on
    // sessions get the answer to a request already running, and then they close. After the
    // grace period of the settings the requests still running are stopped and their sessions
    // cut off. Emits stopped() when no session is left, at the latest then.
    void stop();
    // Waits until the sessions' threads have ended, at most until `deadline`; false when one
    // still runs (a request its handler cannot stop). Such a thread is left to itself: the
    // process may end, but must not unload what it runs.
    bool waitForThreads(QDeadlineTimer deadline);

signals:
    void sessionSignedOn(const Tarvo::Channel::SessionInfo &info);
    void sessionEnded(const Tarvo::Channel::SessionInfo &info);
    void stopped();

private:
    void acceptConnections();
    void sessionEnded_(ServerSession *session);
    void emitStoppedWhenEmpty();

    ServerSettings m_settings;
    RequestHandlerFactory m_factory;
    SignOnThrottle m_throttle;
    QHash<QString, ScramVerifier> m_organisations;
    QByteArray m_unknownSaltKey;
    SocketListener *m_listener = nullptr;
    StatementWatch *m_watch = nullptr;
    QList<ServerSession *> m_sessions;
    QSet<QThread *> m_threads;
    quint64 m_nextSessionId = 1;
    bool m_stopping = false;
    bool m_stoppedEmitted = false;
    QTimer m_graceTimer;
};

} // namespace Tarvo::Channel
