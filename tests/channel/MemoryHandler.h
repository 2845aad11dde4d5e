#pragma once

// A request handler that serves from memory, for the channel tests. Its statements are a tiny
// language of its own:
//   SELECT rows <n>      n rows of every value kind (id, name, amount, created, data, flag,
//   nothing) SELECT types         one row with a value of each kind the codec knows, and some it
//   does not SELECT wide <n> [<k>]  k rows (one without k) of one text of n bytes, all 'a' in the
//   first row, 'b' in the second, and so on SELECT block         waits until
//   the test releases HandlerState::gate, then one row; fails "cancelled" as soon as the
//   request is cancelled SELECT badrow        a row with fewer values
//   than columns SELECT fail <why>    fails with the reason <why> SELECT value <text>  (scalar) the
//   text; SELECT wide <n> (scalar) a text of n bytes; SELECT none: no row
//   SELECT user <n>      signs the shell user <n> in on the session (one row)
// A batch starting with FAIL fails. Every call notes the thread it ran on.

#include "RequestHandler.h"
#include "RowSetCursor.h"

#include <QDateTime>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QSet>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

namespace ChannelTest {

using namespace Tarvo::Channel;

// What the handlers of one test share with the test.
struct HandlerState
{
    QMutex mutex;
    QStringList executed;    // batches that stay done
    qsizetype rowsServed = 0; // rows handed out by all cursors
    QStringList notices;     // "<accountSet>/<user>/<tranType>/<interId>/<billNo>"
    QSet<QThread *> threads; // threads handlers ran on
    int handlersAlive = 0;
    int calls = 0;      // requests handled, of all handlers
    int fetches = 0;    // fetch() calls of all cursors
    QSemaphore gate;    // "SELECT block" takes one
    QSemaphore blocked; // released when a "SELECT block" starts waiting
    // Called on the handler's thread for each posted notice (the test forwards it to a
    // NoticeServer on the server's thread).
    std::function<void(int accountSet, const QString &user, const BillNotice &)> onNotice;
    // Releases, when the test offers them (called on the handler's thread); without them the
    // handler refuses as a server without releases does.
    std::function<std::expected<std::optional<PublishedRelease>, QString>()> newestRelease;
    std::function<std::expected<QByteArray, QString>(const QString &version, const QString &path,
                                                     qint64 offset, qint64 length)>
        releaseChunk;

    void noteThread()
    {
        QMutexLocker lock(&mutex);
        ++calls;
        threads.insert(QThread::currentThread());
    }
};

inline const QDateTime &serverClock()
{
    static const QDateTime clock(QDate(2024, 2, 29), QTime(23, 59, 58, 765), Qt::LocalTime);
    return clock;
}

// Rows of every kind, numbered from 0.
class NumberedCursor final : public ResultCursor
{
public:
    NumberedCursor(qsizetype count, std::shared_ptr<HandlerState> state)
        : m_count(count)
        , m_state(std::move(state))
    {}

    QStringList columns() const override
    {
        return {QStringLiteral("id"),
                QStringLiteral("name"),
                QStringLiteral("amount"),
                QStringLiteral("created"),
                QStringLiteral("data"),
                QStringLiteral("flag"),
                QStringLiteral("nothing")};
    }
    std::expected<void, QString> fetch(qsizetype maxRows, QList<Row> &rows) override
    {
        {
            QMutexLocker lock(&m_state->mutex);
            ++m_state->fetches;
        }
        const qsizetype first = m_next;
        for (qsizetype i = 0; i < maxRows && m_next < m_count; ++i, ++m_next)
            rows.append(row(m_next));
        QMutexLocker lock(&m_state->mutex);
        m_state->rowsServed += m_next - first;
        return {};
    }
    bool atEnd() const override { return m_next >= m_count; }

    static Row row(qsizetype i)
    {
        return {qlonglong(i),
                QStringLiteral("名称%1").arg(i),
                double(i) * 1.5,
                serverClock().addMSecs(i),
                QByteArray::number(i, 16),
                i % 2 == 0,
                QVariant()};
    }

private:
    qsizetype m_count;
    qsizetype m_next = 0;
    std::shared_ptr<HandlerState> m_state;
};

class MemoryHandler final : public RequestHandler
{
public:
    explicit MemoryHandler(std::shared_ptr<HandlerState> state)
        : m_state(std::move(state))
    {
        QMutexLocker lock(&m_state->mutex);
        ++m_state->handlersAlive;
    }
    ~MemoryHandler() override
    {
        QMutexLocker lock(&m_state->mutex);
        --m_state->handlersAlive;
    }

    static QList<AccountSet> accountSets()
    {
        return {{7, QStringLiteral("A01"), QStringLiteral("Sales")},
                {9, QStringLiteral("A02"), QStringLiteral("Stock")},
                {3, QStringLiteral("B|01"), QStringLiteral("总账")}};
    }

    std::expected<std::optional<PublishedRelease>, QString> newestRelease() override
    {
        m_state->noteThread();
        return m_state->newestRelease ? m_state->newestRelease() : RequestHandler::newestRelease();
    }
    std::expected<QByteArray, QString> releaseChunk(const QString &version, const QString &path,
                                                    qint64 offset, qint64 length) override
    {
        m_state->noteThread();
        return m_state->releaseChunk ? m_state->releaseChunk(version, path, offset, length)
                                     : RequestHandler::releaseChunk(version, path, offset, length);
    }
    std::expected<QList<AccountSet>, QString> listAccountSets() override
    {
        m_state->noteThread();
        return accountSets();
    }
    std::expected<void, QString> selectAccountSet(int key) override
    {
        m_state->noteThread();
        for (const AccountSet &set : accountSets()) {
            if (set.key == key) {
                m_accountSet = key;
                return {};
            }
        }
        return std::unexpected(QStringLiteral("账套 %1 不存在").arg(key));
    }
    QString signedInUser() const override { return m_user; }
    std::expected<std::unique_ptr<ResultCursor>, QString> openQuery(const QString &sql) override
    {
        m_state->noteThread();
        const QStringList words = sql.split(QLatin1Char(' '));
        const QString what = words.value(1);
        if (what == QLatin1StringView("user")) {
            m_user = words.value(2);
            return std::make_unique<RowSetCursor>(RowSet{{QStringLiteral("FNumber")}, {{m_user}}});
        }
        if (what == QLatin1StringView("rows"))
            return std::make_unique<NumberedCursor>(words.value(2).toLongLong(), m_state);
        if (what == QLatin1StringView("types")) {
            RowSet set;
            set.columns = {QStringLiteral("date"),
                           QStringLiteral("big"),
                           QStringLiteral("min"),
                           QStringLiteral("utc"),
                           QStringLiteral("offset"),
                           QStringLiteral("float")};
            set.rows.append(
                Row{QDate(2024, 1, 2),
                    QVariant(quint64(1) << 63),
                    QVariant(std::numeric_limits<qlonglong>::min()),
                    QDateTime(QDate(2023, 12, 31), QTime(16, 0, 0, 1), Qt::UTC),
                    QDateTime(QDate(2023, 12, 31), QTime(16, 0, 0, 999), Qt::OffsetFromUTC, -3600),
                    QVariant(float(0.5))});
            return std::make_unique<RowSetCursor>(set);
        }
        if (what == QLatin1StringView("wide")) {
            if (words.size() < 4) {
                RowSet set{{QStringLiteral("text")},
                           {Row{QString(words.value(2).toInt(), QLatin1Char('x'))}}};
                return std::make_unique<RowSetCursor>(set);
            }
            RowSet set{{QStringLiteral("text")}, {}};
            for (int i = 0; i < words.value(3).toInt(); ++i)
                set.rows.append(Row{QString(words.value(2).toInt(), QChar(u'a' + i % 26))});
            return std::make_unique<RowSetCursor>(set);
        }
        if (what == QLatin1StringView("block")) {
            m_state->blocked.release();
            QDeadlineTimer deadline(20000);
            while (!m_state->gate.tryAcquire(1, 10)) {
                if (m_cancelled)
                    return std::unexpected(QStringLiteral("cancelled"));
                if (deadline.hasExpired())
                    return std::unexpected(QStringLiteral("the test never opened the gate"));
            }
            return std::make_unique<RowSetCursor>(RowSet{{QStringLiteral("done")}, {Row{true}}});
        }
        if (what == QLatin1StringView("badrow"))
            return std::make_unique<RowSetCursor>(
                RowSet{{QStringLiteral("a"), QStringLiteral("b")}, {Row{1}}});
        if (what == QLatin1StringView("fail"))
            return std::unexpected(sql.section(QLatin1Char(' '), 2));
        return std::unexpected(QStringLiteral("不认识的语句：%1").arg(sql));
    }
    void setCancelled(bool cancelled) override { m_cancelled = cancelled; }
    std::expected<QVariant, QString> scalar(const QString &sql) override
    {
        m_state->noteThread();
        if (sql.startsWith(QLatin1StringView("SELECT value ")))
            return QVariant(sql.section(QLatin1Char(' '), 2));
        if (sql.startsWith(QLatin1StringView("SELECT wide ")))
            return QVariant(QString(sql.section(QLatin1Char(' '), 2).toInt(), QLatin1Char('x')));
        if (sql == QLatin1StringView("SELECT none"))
            return QVariant();
        if (sql.startsWith(QLatin1StringView("SELECT fail ")))
            return std::unexpected(sql.section(QLatin1Char(' '), 2));
        return std::unexpected(QStringLiteral("不认识的语句：%1").arg(sql));
    }
    std::expected<void, QString> execute(const QStringList &batches, ExecuteMode mode) override
    {
        m_state->noteThread();
        QMutexLocker lock(&m_state->mutex);
        const qsizetype before = m_state->executed.size();
        for (qsizetype i = 0; i < batches.size(); ++i) {
            if (batches[i].startsWith(QLatin1StringView("FAIL"))) {
                if (mode == ExecuteMode::OneTransaction)
                    m_state->executed.resize(before);
                return std::unexpected(
                    QStringLiteral("第 %1 条语句失败：%2").arg(i + 1).arg(batches[i]));
            }
            m_state->executed.append(batches[i]);
        }
        return {};
    }
    std::expected<QDateTime, QString> serverDateTime() override
    {
        m_state->noteThread();
        return serverClock();
    }
    std::expected<void, QString> postNotice(const BillNotice &notice, const QString &user) override
    {
        m_state->noteThread();
        if (!m_accountSet)
            return std::unexpected(QStringLiteral("没有选择账套"));
        {
            QMutexLocker lock(&m_state->mutex);
            m_state->notices.append(QStringLiteral("%1/%2/%3/%4/%5")
                                        .arg(*m_accountSet)
                                        .arg(user)
                                        .arg(notice.tranType)
                                        .arg(notice.interId)
                                        .arg(notice.billNo));
        }
        if (m_state->onNotice)
            m_state->onNotice(*m_accountSet, user, notice);
        return {};
    }

private:
    std::atomic<bool> m_cancelled{false};
    std::shared_ptr<HandlerState> m_state;
    std::optional<int> m_accountSet;
    QString m_user;
};

} // namespace ChannelTest
