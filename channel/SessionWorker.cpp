#include "SessionWorker.h"

#include "ChannelLog.h"
#include "FrameCodec.h"
#include "MessageSchema.h"
#include "PageWriter.h"
#include "Protocol.h"
#include "ValueCodec.h"

#include <QCborArray>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>

#include <exception>

namespace Tarvo::Channel {

namespace {

namespace M = Protocol::Msg;
namespace E = Protocol::Error;

QCborMap reply(QLatin1StringView type, quint64 id)
{
    return QCborMap{{Protocol::Type, QString(type)}, {Protocol::Id, qint64(id)}};
}

// How long a closing connection may take to flush its last frame.
constexpr int CloseFlushMs = 5000;

QCborMap error(quint64 id, QLatin1StringView code, const QString &reason)
{
    QCborMap map = reply(M::Error, id);
    map.insert(QLatin1StringView("code"), QString(code));
    map.insert(QLatin1StringView("reason"), reason);
    return map;
}

QStringList texts(const QCborValue &array)
{
    QStringList list;
    for (const QCborValue &item : array.toArray())
        list.append(item.toString());
    return list;
}

QCborMap rowTooLarge(quint64 id)
{
    return error(id, E::RowTooLarge, QStringLiteral("查询结果中有一行超过了通讯帧的上限"));
}

} // namespace

SessionWorker::SessionWorker(RequestHandlerFactory factory,
                             SessionInfo info,
                             Limits limits,
                             QTcpSocket *socket,
                             FrameReader reader,
                             std::shared_ptr<StatementWatch::Entry> watch,
                             std::shared_ptr<SessionUser> user)
    : m_factory(std::move(factory))
    , m_info(std::move(info))
    , m_limits(limits)
    , m_socket(socket)
    , m_reader(std::move(reader))
    , m_watch(std::move(watch))
    , m_sharedUser(std::move(user))
{}

SessionWorker::~SessionWorker()
{
    // The cursors let go of their queries before the handler lets go of its connections.
    m_cursors.clear();
    m_handler.reset();
}

void SessionWorker::start()
{
    m_socket->setParent(this);
    connect(m_socket, &QIODevice::readyRead, this, &SessionWorker::readFrames);
    connect(m_socket, &QIODevice::bytesWritten, this, &SessionWorker::written);
    if (auto *tls = qobject_cast<QSslSocket *>(m_socket))
        connect(tls, &QSslSocket::encryptedBytesWritten, this, &SessionWorker::written);
    connect(m_socket, &QAbstractSocket::disconnected, this, &SessionWorker::connectionClosed);
    m_idleTimer = new QTimer(this);
    m_idleTimer->setSingleShot(true);
    connect(m_idleTimer, &QTimer::timeout, this, &SessionWorker::idleTimeout);
    m_lastActivity.start();
    m_idleTimer->start(m_limits.idleTimeoutMs);
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        QMetaObject::invokeMethod(this, &SessionWorker::connectionClosed, Qt::QueuedConnection);
        return;
    }
    // What arrived while the connection moved here.
    readFrames();
}

RequestHandler *SessionWorker::handler()
{
    if (!m_handlerMade) {
        m_handlerMade = true;
        if (m_factory)
            m_handler = m_factory(m_info);
    }
    return m_handler.get();
}

bool SessionWorker::takesFrames() const
{
    return m_state == State::SignedOn;
}

qint64 SessionWorker::unreadBytes() const
{
    qint64 bytes = m_socket->bytesToWrite();
    if (const auto *tls = qobject_cast<const QSslSocket *>(m_socket))
        bytes += tls->encryptedBytesToWrite();
    return bytes;
}

bool SessionWorker::heldBack() const
{
    return qsizetype(m_unreadAnswers.size()) >= m_limits.maxUnreadAnswers
           || unreadBytes() > m_limits.maxUnreadBytes;
}

void SessionWorker::readFrames()
{
    if (!m_socket)
        return;
    if (!takesFrames()) {
        // Whatever else comes is of no interest.
        m_socket->skip(m_socket->bytesAvailable());
        return;
    }
    if (heldBack())
        return; // written() comes back here once the workstation has taken enough
    const FrameReader::Outcome outcome = m_reader.read(*m_socket, [this](const QCborMap &message) {
        handleMessage(message);
        return takesFrames() && !heldBack();
    });
    if (outcome == FrameReader::Outcome::Failed)
        closeWith(m_reader.error().code, m_reader.error().reason);
}

void SessionWorker::handleMessage(const QCborMap &message)
{
    const QString type = message.value(Protocol::Type).toString();
    if (type == M::SignOn || type == M::Proof) {
        closeWith(QString(E::OutOfState), QStringLiteral("\"%1\" is not expected now").arg(type));
        return;
    }
    const QString problem = MessageSchema::check(message, MessageSchema::Stream::ToServer);
    if (!problem.isEmpty()) {
        closeWith(QString(E::Malformed), problem);
        return;
    }
    if (!MessageSchema::isRequest(type)) {
        closeWith(QString(E::OutOfState), QStringLiteral("\"%1\" is not expected now").arg(type));
        return;
    }
    m_lastActivity.start();
    if (type == M::Ping) {
        send(encodeFrame(
            {{Protocol::Type, QString(M::Pong)}, {Protocol::Id, message.value(Protocol::Id)}}));
        return;
    }
    runRequest(message);
}

void SessionWorker::runRequest(const QCborMap &request)
{
    const quint64 id = quint64(request.value(Protocol::Id).toInteger());
    RequestHandler *h = handler();
    if (h)
        h->setCancelled(false);
    m_watch->begin(h, m_socket->socketDescriptor(), id);
    Reply reply = answer(request, id);
    const StatementWatch::Reason stopped = m_watch->end();
    // A request that ended in spite of being stopped keeps its answer; one that failed, failed
    // because it was stopped.
    if (stopped != StatementWatch::Reason::None && reply.isError()) {
        if (stopped == StatementWatch::Reason::TimedOut) {
            reply = error(id,
                          E::StatementTimeout,
                          QStringLiteral("语句执行超过 %1 秒，已被服务器取消")
                              .arg(m_watch->timeoutMs() / 1000.0));
        } else if (stopped == StatementWatch::Reason::Cancelled) {
            reply = error(id, E::Cancelled, QStringLiteral("请求已被工作站取消"));
        } else {
            reply = error(id, E::Shutdown, QStringLiteral("服务器已停止，请求被取消"));
        }
    }
    QByteArray frame = reply.frame.isEmpty() ? encodeFrame(reply.message) : std::move(reply.frame);
    // Pages and values are measured as they are built; what else a handler returns (a list of
    // account sets, a file's piece) is small, but a frame over the limit never leaves.
    if (frame.size() - Protocol::HeaderSize > m_limits.maxFrameSize)
        frame = encodeFrame(error(id, E::Failed, QStringLiteral("服务器的应答超过了通讯帧的上限")));
    // A request that ran long is no sign of an idle workstation.
    m_lastActivity.start();
    // Before the answer, so that the session knows the user when the workstation hears of it;
    // told here rather than on the network thread, which a sign-in need not wake.
    if (m_handler && m_handler->signedInUser() != m_user) {
        m_user = m_handler->signedInUser();
        m_sharedUser->set(m_user);
        m_info.user = m_user;
        if (!m_user.isEmpty())
            qCInfo(lcChannelAudit).noquote() << "user signed in:" << describeSession(m_info);
    }
    send(frame);
}

bool SessionWorker::Reply::isError() const
{
    return frame.isEmpty() && message.value(Protocol::Type).toString() == M::Error;
}

SessionWorker::Reply SessionWorker::answer(const QCborMap &request, quint64 id)
{
    try {
        return handle(request, id);
    } catch (const std::exception &e) {
        qCWarning(lcChannel) << "request handler threw:" << e.what();
    } catch (...) {
        qCWarning(lcChannel) << "request handler threw";
    }
    return error(id, E::Failed, QStringLiteral("服务器处理请求时出错"));
}

void SessionWorker::send(const QByteArray &frame)
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    m_socket->write(frame);
    m_bytesQueued += frame.size();
    m_unreadAnswers.push_back(m_bytesQueued);
    // Out now rather than at the event loop's next turn: the workstation is waiting.
    m_socket->flush();
    written();
}

void SessionWorker::written()
{
    if (!m_socket)
        return;
    const qint64 taken = m_bytesQueued - unreadBytes();
    bool progress = false;
    while (!m_unreadAnswers.empty() && m_unreadAnswers.front() <= taken) {
        m_unreadAnswers.pop_front();
        progress = true;
    }
    if (progress && m_state == State::SignedOn)
        m_lastActivity.start(); // taking answers is no idleness either
    if (m_state == State::SignedOn && m_socket->bytesAvailable() + m_reader.bufferedBytes() > 0
        && !heldBack())
        QMetaObject::invokeMethod(this, &SessionWorker::readFrames, Qt::QueuedConnection);
}

void SessionWorker::idleTimeout()
{
    if (m_state != State::SignedOn)
        return;
    // The timer runs from the session's last activity on, not from each: restarting a timer at
    // every request and answer costs more than reading the clock.
    if (const qint64 left = m_limits.idleTimeoutMs - m_lastActivity.elapsed(); left > 0) {
        m_idleTimer->start(int(left));
        return;
    }
    if (!m_unreadAnswers.empty()) {
        // A polite close would wait for the workstation to take what it has not taken.
        m_endCode = QString(E::IdleTimeout);
        m_endReason = QStringLiteral("the workstation has taken no answer for %1 s")
                          .arg(m_limits.idleTimeoutMs / 1000);
        m_state = State::Closing;
        m_socket->abort();
        connectionClosed();
        return;
    }
    closeWith(QString(E::IdleTimeout),
              QStringLiteral("no request for %1 s").arg(m_limits.idleTimeoutMs / 1000));
}

void SessionWorker::beginStop()
{
    if (m_state == State::SignedOn)
        closeWith(QString(E::Shutdown), QStringLiteral("the server has stopped"));
}

void SessionWorker::closeWith(const QString &code, const QString &reason)
{
    if (m_state != State::SignedOn)
        return;
    m_state = State::Closing;
    m_idleTimer->stop();
    m_endCode = code;
    m_endReason = reason;
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        QMetaObject::invokeMethod(this, &SessionWorker::connectionClosed, Qt::QueuedConnection);
        return;
    }
    m_socket->write(encodeFrame(MessageSchema::closingError(code, reason)));
    m_socket->disconnectFromHost();
    // A workstation that does not take its last frame is cut off.
    QTimer::singleShot(CloseFlushMs, this, [this] {
        if (m_socket && m_state != State::Closed)
            m_socket->abort();
    });
}

void SessionWorker::connectionClosed()
{
    if (m_state == State::Closed)
        return;
    m_state = State::Closed;
    if (m_idleTimer)
        m_idleTimer->stop();
    emit ended(m_endCode, m_endReason);
}

void SessionWorker::finish()
{
    m_cursors.clear();
    m_handler.reset();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        delete m_socket;
        m_socket = nullptr;
    }
    QThread::currentThread()->quit();
}

SessionWorker::Reply SessionWorker::handle(const QCborMap &request, quint64 id)
{
    const QString type = request.value(Protocol::Type).toString();
    RequestHandler *h = handler();
    if (!h)
        return error(id, E::Failed, QStringLiteral("服务器无法处理请求"));
    const auto failed = [id](const QString &reason) {
        return error(id, E::Failed, reason);
    };

    if (type == M::ListAccountSets) {
        const auto sets = h->listAccountSets();
        if (!sets)
            return failed(sets.error());
        QCborArray array;
        for (const AccountSet &set : *sets) {
            array.append(QCborMap{{QLatin1StringView("key"), set.key},
                                  {QLatin1StringView("number"), set.number},
                                  {QLatin1StringView("name"), set.name}});
        }
        QCborMap answer = reply(M::AccountSets, id);
        answer.insert(QLatin1StringView("accountSets"), array);
        return answer;
    }
    if (type == M::SelectAccountSet) {
        const int key = int(request.value(QLatin1StringView("accountSet")).toInteger());
        const auto done = h->selectAccountSet(key);
        if (!done)
            return failed(done.error());
        m_info.accountSet = key;
        emit accountSetSelected(key);
        return reply(M::Done, id);
    }
    if (type == M::OpenCursor) {
        if (qsizetype(m_cursors.size()) >= m_limits.maxCursors)
            return error(id, E::TooManyCursors, QStringLiteral("同时打开的查询过多"));
        auto cursor = h->openQuery(request.value(QLatin1StringView("sql")).toString());
        if (!cursor)
            return failed(cursor.error());
        if (!*cursor)
            return failed(QStringLiteral("服务器没有返回查询结果"));
        const quint64 cursorId = m_nextCursor++;
        m_cursors.emplace(cursorId, OpenCursor{std::move(*cursor)});
        return page(
            id, cursorId, int(request.value(QLatin1StringView("pageRows")).toInteger()), true);
    }
    if (type == M::Fetch) {
        const quint64 cursorId = quint64(request.value(QLatin1StringView("cursor")).toInteger());
        if (!m_cursors.contains(cursorId))
            return error(id, E::UnknownCursor, QStringLiteral("查询结果已关闭"));
        return page(id,
                    cursorId,
                    int(qMin<qint64>(request.value(QLatin1StringView("pageRows")).toInteger(),
                                     m_limits.maxPageRows)),
                    false);
    }
    if (type == M::CloseCursor) {
        m_cursors.erase(quint64(request.value(QLatin1StringView("cursor")).toInteger()));
        return reply(M::Done, id);
    }
    if (type == M::Scalar) {
        const auto value = h->scalar(request.value(QLatin1StringView("sql")).toString());
        if (!value)
            return failed(value.error());
        QCborMap answer = reply(M::Value, id);
        // Measured before it is encoded, with the rest of the answer and the field's name.
        const qint64 rest = answer.toCborValue().toCbor().size() + 6;
        if (encodedSizeBound(*value) + rest > m_limits.maxFrameSize)
            return rowTooLarge(id);
        answer.insert(QLatin1StringView("value"), encodeValue(*value));
        return answer;
    }
    if (type == M::Execute) {
        const auto mode = request.value(QLatin1StringView("transaction")).toBool()
                              ? ExecuteMode::OneTransaction
                              : ExecuteMode::EachInOrder;
        const auto done = h->execute(texts(request.value(QLatin1StringView("batches"))), mode);
        if (!done)
            return failed(done.error());
        return reply(M::Done, id);
    }
    if (type == M::ServerTime) {
        const auto now = h->serverDateTime();
        if (!now)
            return failed(now.error());
        if (!now->isValid())
            return failed(QStringLiteral("服务器时间无效"));
        QCborMap answer = reply(M::Time, id);
        answer.insert(QLatin1StringView("dateTime"), QCborValue(*now));
        return answer;
    }
    if (type == M::PostNotice) {
        const BillNotice notice{int(request.value(QLatin1StringView("tranType")).toInteger()),
                                int(request.value(QLatin1StringView("interId")).toInteger()),
                                request.value(QLatin1StringView("billNo")).toString()};
        const auto done
            = h->postNotice(notice, request.value(QLatin1StringView("user")).toString());
        if (!done)
            return failed(done.error());
        return reply(M::Done, id);
    }
    if (type == M::NewestRelease) {
        const auto release = h->newestRelease();
        if (!release)
            return failed(release.error());
        QCborMap answer = reply(M::Release, id);
        if (*release) {
            answer.insert(QLatin1StringView("manifest"), (*release)->manifest);
            if (!(*release)->signature.isEmpty())
                answer.insert(QLatin1StringView("signature"), (*release)->signature);
        }
        return answer;
    }
    if (type == M::ReleaseChunk) {
        const qint64 length = request.value(QLatin1StringView("length")).toInteger();
        if (length > Protocol::MaxReleaseChunk)
            return failed(QStringLiteral("请求的文件片段过大"));
        const auto data = h->releaseChunk(request.value(QLatin1StringView("version")).toString(),
                                          request.value(QLatin1StringView("path")).toString(),
                                          request.value(QLatin1StringView("offset")).toInteger(),
                                          length);
        if (!data)
            return failed(data.error());
        if (data->size() > length)
            return failed(QStringLiteral("服务器读出的文件片段比请求的长"));
        QCborMap answer = reply(M::Chunk, id);
        answer.insert(QLatin1StringView("data"), *data);
        return answer;
    }
    if (type == M::Workstation) {
        const auto done
            = h->setWorkstation(request.value(QLatin1StringView("computer")).toString());
        if (!done)
            return failed(done.error());
        return reply(M::Done, id);
    }
    if (type == M::ListSessions) {
        const auto sessions = h->listSessions();
        if (!sessions)
            return failed(sessions.error());
        QCborArray rows;
        for (const Row &row : sessions->rows) {
            QCborArray values;
            for (const QVariant &value : row)
                values.append(encodeValue(value));
            rows.append(values);
        }
        QCborMap answer = reply(M::Sessions, id);
        answer.insert(QLatin1StringView("columns"), QCborArray::fromStringList(sessions->columns));
        answer.insert(QLatin1StringView("rows"), rows);
        return answer;
    }
    // The session passes only request types; anything else is a fault of ours.
    return failed(QStringLiteral("unexpected request \"%1\"").arg(type));
}

SessionWorker::Reply
SessionWorker::page(quint64 id, quint64 cursorId, int pageRows, bool withColumns)
{
    ResultCursor &cursor = *m_cursors.at(cursorId).cursor;
    // Each row is measured as it comes and written straight into the frame, so that a page
    // never holds more than one row beyond its size, and a row too large for any frame is
    // refused before it is written.
    PageWriter writer(
        id,
        cursorId,
        cursor.columns(),
        withColumns,
        {m_limits.maxFrameSize, m_limits.pageBytes, qBound(1, pageRows, m_limits.maxPageRows)});
    if (const auto written = cursor.writeRows(writer); !written) {
        m_cursors.erase(cursorId);
        return error(id, E::Failed, written.error());
    }
    if (writer.rowTooLarge()) {
        m_cursors.erase(cursorId);
        return rowTooLarge(id);
    }
    const bool atEnd = cursor.finished();
    if (atEnd)
        m_cursors.erase(cursorId);
    return writer.finish(atEnd);
}

} // namespace Tarvo::Channel
