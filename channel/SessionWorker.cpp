#include "SessionWorker.h"

#include "ChannelLog.h"
#include "FrameCodec.h"
#include "Protocol.h"
#include "ValueCodec.h"

#include <QCborArray>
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

QCborMap error(quint64 id, QLatin1StringView code, const QString &reason)
{
    QCborMap map = reply(M::Error, id);
    map.insert(QLatin1StringView("code"), QString(code));
    map.insert(QLatin1StringView("reason"), reason);
    return map;
}

QCborArray textArray(const QStringList &texts)
{
    QCborArray array;
    for (const QString &text : texts)
        array.append(text);
    return array;
}

QStringList texts(const QCborValue &array)
{
    QStringList list;
    for (const QCborValue &item : array.toArray())
        list.append(item.toString());
    return list;
}

} // namespace

SessionWorker::SessionWorker(RequestHandlerFactory factory, SessionInfo info, Limits limits)
    : m_factory(std::move(factory))
    , m_info(std::move(info))
    , m_limits(limits)
{}

SessionWorker::~SessionWorker() = default;

RequestHandler *SessionWorker::handler()
{
    if (!m_handlerMade) {
        m_handlerMade = true;
        if (m_factory)
            m_handler = m_factory(m_info);
    }
    return m_handler.get();
}

void SessionWorker::run(const QCborMap &request)
{
    const quint64 id = quint64(request.value(Protocol::Id).toInteger());
    QCborMap answer;
    try {
        answer = handle(request, id);
    } catch (const std::exception &e) {
        qCWarning(lcChannel) << "request handler threw:" << e.what();
        answer = error(id, E::Failed, QStringLiteral("服务器处理请求时出错"));
    } catch (...) {
        qCWarning(lcChannel) << "request handler threw";
        answer = error(id, E::Failed, QStringLiteral("服务器处理请求时出错"));
    }
    QByteArray frame = encodeFrame(answer);
    if (frame.size() - Protocol::HeaderSize > m_limits.maxFrameSize) {
        // Only a page whose single row is this large can get here; its cursor is spent.
        if (request.value(Protocol::Type).toString() != M::Fetch
            && request.value(Protocol::Type).toString() != M::OpenCursor) {
            frame = encodeFrame(
                error(id, E::Failed, QStringLiteral("服务器的应答超过了通讯帧的上限")));
        } else {
            m_cursors.erase(quint64(answer.value(QLatin1StringView("cursor")).toInteger()));
            frame = encodeFrame(
                error(id, E::RowTooLarge, QStringLiteral("查询结果中有一行超过了通讯帧的上限")));
        }
    }
    // Before the answer, so that the session knows the user when the workstation hears of it.
    if (m_handler && m_handler->signedInUser() != m_user) {
        m_user = m_handler->signedInUser();
        emit userChanged(m_user);
    }
    emit answered(id, frame);
}

QCborMap SessionWorker::handle(const QCborMap &request, quint64 id)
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
        m_cursors.emplace(cursorId, std::move(*cursor));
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
    // The session passes only request types; anything else is a fault of ours.
    return failed(QStringLiteral("unexpected request \"%1\"").arg(type));
}

QCborMap SessionWorker::page(quint64 id, quint64 cursorId, int pageRows, bool withColumns)
{
    ResultCursor &cursor = *m_cursors.at(cursorId);
    const QStringList columns = cursor.columns();
    pageRows = qBound(1, pageRows, m_limits.maxPageRows);

    QCborArray rows;
    qint64 bytes = 0;
    QList<Row> chunk;
    while (!cursor.atEnd() && rows.size() < pageRows && bytes < m_limits.pageBytes) {
        // Ask for about as many rows as the page still has room for, judged by the rows so far.
        qsizetype want = pageRows - rows.size();
        if (!rows.isEmpty()) {
            const qint64 perRow = qMax<qint64>(1, bytes / rows.size());
            want = qBound<qsizetype>(1, (m_limits.pageBytes - bytes) / perRow + 1, want);
        } else {
            want = qMin<qsizetype>(want, 64);
        }
        chunk.clear();
        const auto fetched = cursor.fetch(want, chunk);
        if (!fetched) {
            m_cursors.erase(cursorId);
            return error(id, E::Failed, fetched.error());
        }
        if (chunk.isEmpty())
            break;
        for (const Row &row : std::as_const(chunk)) {
            if (row.size() != columns.size()) {
                m_cursors.erase(cursorId);
                return error(id,
                             E::Failed,
                             QStringLiteral("查询结果的一行有 %1 个值，而列有 %2 个")
                                 .arg(row.size())
                                 .arg(columns.size()));
            }
            QCborArray values;
            for (const QVariant &value : row) {
                values.append(encodeValue(value));
                bytes += encodedSizeBound(value);
            }
            rows.append(values);
        }
    }
    const bool atEnd = cursor.atEnd();
    if (atEnd)
        m_cursors.erase(cursorId);

    QCborMap answer = reply(M::Page, id);
    answer.insert(QLatin1StringView("cursor"), qint64(cursorId));
    if (withColumns) {
        answer.insert(QLatin1StringView("columns"), textArray(columns));
    }
    answer.insert(QLatin1StringView("rows"), rows);
    answer.insert(QLatin1StringView("atEnd"), atEnd);
    return answer;
}

void SessionWorker::finish()
{
    m_cursors.clear();
    m_handler.reset();
    QThread::currentThread()->quit();
}

} // namespace Tarvo::Channel
