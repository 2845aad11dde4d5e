#pragma once

#include "ChannelTypes.h"
#include "FrameReader.h"
#include "RequestHandler.h"
#include "SessionUser.h"
#include "StatementWatch.h"

#include <QByteArray>
#include <QCborMap>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <deque>
#include <map>
#include <memory>
#include <optional>

class QTcpSocket;

namespace Tarvo::Channel {

// One signed-on session on a thread of its own. After sign-on the session's connection moves
// here, and this thread reads its frames, runs its requests one at a time with the handler it
// makes here, keeps its open cursors, and writes each answer: a request is handed over to no
// other thread on its way. A running request blocks only this session; the network thread's
// StatementWatch can stop it (time-out, hang-up, stop).
//
// It reads no further while the answers not yet taken by the workstation pass a bound (bytes
// or answers); the bounded read buffer of the socket then makes TCP slow the workstation down.
// A workstation that takes nothing for the idle time-out is cut off, as is one that sends
// nothing.
//
// Emits ended() once, when the connection is gone; it then waits for finish(), which the
// network thread sends, ends the thread and is deleted on it.
class SessionWorker final : public QObject
{
    Q_OBJECT

public:
    struct Limits
    {
        qint64 maxFrameSize = 0;
        qint64 pageBytes = 0;
        int maxPageRows = 0;
        int maxCursors = 0;
        // Answers written but not yet taken by the workstation, beyond which no request is
        // read: their count, and their bytes.
        int maxUnreadAnswers = 0;
        qint64 maxUnreadBytes = 0;
        int idleTimeoutMs = 0;
    };

    // Takes over `socket` (a signed-on connection, moved to this worker's thread together with
    // the worker) and `reader`, which may already hold frames the workstation sent.
    SessionWorker(RequestHandlerFactory factory,
                  SessionInfo info,
                  Limits limits,
                  QTcpSocket *socket,
                  FrameReader reader,
                  std::shared_ptr<StatementWatch::Entry> watch,
                  std::shared_ptr<SessionUser> user);
    ~SessionWorker() override;

    // Each is called on the worker's thread, through a queued call.
    void start();
    // Closes the connection with "shutdown" (after the request running, if one is).
    void beginStop();
    // Lets go of the handler, the cursors and the connection and ends the thread.
    void finish();

signals:
    // The connection is gone: `code` is the error the server closed it with (empty when the
    // workstation closed it), `reason` why.
    void ended(const QString &code, const QString &reason);
    void accountSetSelected(int key);

private:
    enum class State { SignedOn, Closing, Closed };

    // A cursor of the session; a row it read that did not fit a page stays with it.
    struct OpenCursor
    {
        std::unique_ptr<ResultCursor> cursor;
    };

    // An answer: a message, or a page already written as its frame.
    struct Reply
    {
        Reply(QCborMap message)
            : message(std::move(message))
        {}
        Reply(QByteArray frame)
            : frame(std::move(frame))
        {}
        bool isError() const;
        QCborMap message;
        QByteArray frame;
    };

    void readFrames();
    bool takesFrames() const;
    bool heldBack() const;
    void handleMessage(const QCborMap &message);
    void runRequest(const QCborMap &request);
    void send(const QByteArray &frame);
    void written();
    qint64 unreadBytes() const;
    void idleTimeout();
    void closeWith(const QString &code, const QString &reason);
    void connectionClosed();

    Reply answer(const QCborMap &request, quint64 id);
    Reply handle(const QCborMap &request, quint64 id);
    Reply page(quint64 id, quint64 cursorId, int pageRows, bool withColumns);
    RequestHandler *handler();

    RequestHandlerFactory m_factory;
    SessionInfo m_info;
    Limits m_limits;
    QTcpSocket *m_socket = nullptr;
    FrameReader m_reader;
    std::shared_ptr<StatementWatch::Entry> m_watch;
    std::shared_ptr<SessionUser> m_sharedUser; // what the network thread reads of m_user
    State m_state = State::SignedOn;
    QTimer *m_idleTimer = nullptr;
    QElapsedTimer m_lastActivity; // the last request read, answer written or answer taken
    QString m_endCode;
    QString m_endReason;

    // Where each answer not yet taken ends, counted in bytes ever written.
    std::deque<qint64> m_unreadAnswers;
    qint64 m_bytesQueued = 0;

    std::unique_ptr<RequestHandler> m_handler;
    bool m_handlerMade = false;
    std::map<quint64, OpenCursor> m_cursors;
    quint64 m_nextCursor = 1;
    QString m_user;
};

} // namespace Tarvo::Channel
