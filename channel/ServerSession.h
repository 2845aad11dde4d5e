#pragma once

#include "ChannelTypes.h"
#include "FrameReader.h"
#include "RequestHandler.h"
#include "ScramServer.h"
#include "ServerSettings.h"
#include "SessionUser.h"
#include "StatementWatch.h"

#include <QCborMap>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QTcpSocket;
class QThread;

namespace Tarvo::Channel {

class SessionWorker;
class SignOnThrottle;

// One workstation's connection to the ChannelServer, on the server's thread: reads its frames
// and signs it on; then hands the connection over to a SessionWorker on a thread of the
// session's own, which reads, runs and answers its requests from then on, and stays the
// server's view of the session. Any fault of the peer before that is answered with an error
// frame and the connection is closed. Emits ended() once, when the connection is gone; the
// server then deletes it.
class ServerSession final : public QObject
{
    Q_OBJECT

public:
    // What the session takes from its server.
    struct Context
    {
        const ServerSettings *settings = nullptr;
        SignOnThrottle *throttle = nullptr;
        ScramServer::Directory directory;
        QByteArray unknownSaltKey;
        // Whether the organisation has as many sessions signed on as it may.
        std::function<bool(const QString &organisation)> organisationFull;
        RequestHandlerFactory factory;
        std::function<void(QThread *)> adoptThread; // the server waits for it when destroyed
        // Whether the server has as many sessions signed on as it may.
        std::function<bool()> full;
        StatementWatch *watch = nullptr;
        // Stops request `requestId` of the signed-on session `sessionId` when `key` is its
        // cancel key and that request runs now; whether it did.
        std::function<bool(quint64 sessionId, const QByteArray &key, quint64 requestId)> cancel;
    };

    ServerSession(const Context &context, QTcpSocket *socket, quint64 sessionId);
    ~ServerSession() override;

    // What is known of the session now, the signed-in user included.
    SessionInfo info() const;
    bool isSignedOn() const { return m_signedOn; }
    // Lets a request already running finish and be answered, then closes.
    void beginStop();
    // Closes at once, stopping a request that runs.
    void abort();
    // Stops the request `requestId` if it runs now and `key` is this session's cancel key
    // (compared in constant time); whether it did.
    bool cancelRequest(const QByteArray &key, quint64 requestId);

signals:
    void signedOn(Tarvo::Channel::ServerSession *session);
    void ended(Tarvo::Channel::ServerSession *session);

private:
    enum class State { AwaitSignOn, AwaitProof, Refusing, SignedOn, Stopping, Closing, Closed };

    void readFrames();
    bool takesFrames() const;
    void handleMessage(const QCborMap &message);
    void handleSignOn(const QCborMap &message);
    void handleProof(const QCborMap &message);
    // A connection of the workstation's own that asks to stop a request of another session,
    // answered and closed.
    void handleCancel(const QCborMap &message);
    // Closes with "throttled" when the address or the organisation is locked out.
    bool refuseWhenLocked();
    void send(const QCborMap &message);
    void closeWith(const QString &code, const QString &reason);
    void connectionClosed();
    // Moves the signed-on connection to the session's own thread.
    void startWorker();
    void stopWorker();
    void workerEnded(const QString &code, const QString &reason);
    void logClose(const QString &code, const QString &reason) const;
    QString describe() const;

    Context m_context;
    QPointer<QTcpSocket> m_socket;
    SessionInfo m_info; // all but the user, which the session's thread keeps in m_user
    std::shared_ptr<SessionUser> m_user = std::make_shared<SessionUser>();
    State m_state = State::AwaitSignOn;
    bool m_signedOn = false;
    FrameReader m_reader;
    std::optional<ScramServer> m_scram;
    QTimer m_signOnTimer;
    QThread *m_thread = nullptr;
    SessionWorker *m_worker = nullptr; // once signed on, until it is told to finish
    std::shared_ptr<StatementWatch::Entry> m_watched;
    QByteArray m_cancelKey; // issued at sign-on
    QString m_endReason;
};

} // namespace Tarvo::Channel
