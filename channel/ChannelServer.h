#pragma once

#include "ChannelTypes.h"
#include "RequestHandler.h"
#include "ScramVerifier.h"
#include "ServerSettings.h"
#include "SignOnThrottle.h"
#include "channel_global.h"

#include <QByteArray>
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

// The application server's end of the channel: listens on the configured address and port (TLS
// when configured), signs workstations on by SCRAM-SHA-256 against the organisation table, and
// hands each signed-on session's requests to a RequestHandler of its own, made by the factory
// and run on a worker thread of that session. Lives on one thread (the network thread); call it
// only there.
class TARVO_CHANNEL_EXPORT ChannelServer final : public QObject
{
    Q_OBJECT

public:
    ChannelServer(ServerSettings settings,
                  RequestHandlerFactory factory,
                  QObject *parent = nullptr);
    // Closes every connection at once and waits for the worker threads to end.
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
    // sessions get the answers to the requests they have sent, new requests are refused, and
    // then they close. After the grace period of the settings whatever is left is cut off.
    // Emits stopped() when no session is left.
    void stop();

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
    QList<ServerSession *> m_sessions;
    QSet<QThread *> m_threads;
    quint64 m_nextSessionId = 1;
    bool m_stopping = false;
    bool m_stoppedEmitted = false;
    QTimer m_graceTimer;
};

} // namespace Tarvo::Channel
