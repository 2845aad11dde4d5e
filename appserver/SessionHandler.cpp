#include "SessionHandler.h"

#include "DatabaseConnection.h"
#include "LiveSessions.h"
#include "NoticeStatements.h"
#include "PresenceStatements.h"
#include "QueryResultCursor.h"
#include "ReleaseStore.h"
#include "RowCursor.h"
#include "RowSetCursor.h"
#include "ShellStatements.h"
#include "StatementInterrupt.h"

namespace Tarvo::AppServer {

using Database::DatabaseConnection;

const QString SessionHandler::SignInFirst
    = QStringLiteral("请先登录：在用户登录之前，中间层服务器只执行登录本身的查询");
const QString SessionHandler::AdministratorsOnly = QStringLiteral("只有管理员才能查看在线用户");

namespace {
// The administrators' group: a user row whose FPrimarygroup is 1.
constexpr int AdministratorsGroup = 1;
} // namespace

SessionHandler::SessionHandler(const AccountSets &accountSets,
                               QStringList reachable,
                               std::function<void(int)> noticePosted,
                               Release::ReleaseStore *releases,
                               LiveSessions *liveSessions,
                               quint64 sessionId)
    : m_accountSets(accountSets)
    , m_reachable(std::move(reachable))
    , m_noticePosted(std::move(noticePosted))
    , m_releases(releases)
    , m_liveSessions(liveSessions)
    , m_sessionId(sessionId)
    , m_interrupt(std::make_shared<Database::StatementInterrupt>())
{}

SessionHandler::~SessionHandler() = default;

Result<DatabaseConnection *> SessionHandler::master()
{
    if (!m_master || !m_master->isOpen()) {
        auto opened = m_accountSets.engine().openMaster();
        if (!opened)
            return failure(opened.error());
        (*opened)->setInterrupt(m_interrupt);
        const QMutexLocker lock(&m_connectionsLock);
        m_master = std::move(*opened);
    }
    return m_master.get();
}

Result<DatabaseConnection *> SessionHandler::selected()
{
    if (!m_entry)
        return failure(QStringLiteral("没有选择账套"));
    if (!m_database) {
        auto database = m_accountSets.open(*m_entry);
        if (!database)
            return failure(database.error());
        (*database)->setInterrupt(m_interrupt);
        const QMutexLocker lock(&m_connectionsLock);
        m_database = std::move(*database);
    }
    return m_database.get();
}

void SessionHandler::setCancelled(bool cancelled)
{
    if (cancelled) {
        m_interrupt->set();
        // Over ODBC the statement is cancelled on the server; the embedded engine watches the
        // interrupt.
        const QMutexLocker lock(&m_connectionsLock);
        if (m_database)
            m_database->cancelRunning();
        if (m_master)
            m_master->cancelRunning();
        return;
    }
    // Before the next request, on the session's thread.
    if (m_liveSessions) {
        // In UTC: the local time would have the C library look at the time zone's file at
        // every request.
        m_liveSessions->update(m_sessionId, [](LiveSessions::Session &session) {
            session.lastRequestAt = QDateTime::currentDateTimeUtc();
        });
    }
    if (m_interrupt->isSet()) {
        m_interrupt->clear();
        const QMutexLocker lock(&m_connectionsLock);
        m_master.reset();
        m_database.reset();
    }
}

std::expected<QList<Channel::AccountSet>, QString> SessionHandler::listAccountSets()
{
    auto connection = master();
    if (!connection)
        return std::unexpected(connection.error());
    const auto entries = m_accountSets.list(**connection);
    if (!entries)
        return std::unexpected(entries.error());
    QList<Channel::AccountSet> sets;
    for (const Database::CatalogueEntry &entry : *entries) {
        if (reaches(entry))
            sets.append({entry.id, entry.number, entry.name});
    }
    return sets;
}

bool SessionHandler::reaches(const Database::CatalogueEntry &entry) const
{
    // By number; an account set made without one by its name.
    return m_reachable.contains(entry.number)
           || (!entry.name.isEmpty() && m_reachable.contains(entry.name));
}

std::expected<void, QString> SessionHandler::selectAccountSet(int key)
{
    auto connection = master();
    if (!connection)
        return std::unexpected(connection.error());
    const auto entry = m_accountSets.find(**connection, key);
    if (!entry)
        return std::unexpected(entry.error());
    // Another organisation's account set is not there for this session.
    if (!reaches(*entry))
        return std::unexpected(AccountSets::notFound(key));
    auto database = m_accountSets.open(*entry);
    if (!database)
        return std::unexpected(database.error());
    (*database)->setInterrupt(m_interrupt);
    {
        const QMutexLocker lock(&m_connectionsLock);
        m_database = std::move(*database);
    }
    m_entry = *entry;
    m_accountSet = key;
    // A user signs in to one account set.
    m_user.clear();
    m_administrator = false;
    if (m_liveSessions) {
        m_liveSessions->update(m_sessionId, [&](LiveSessions::Session &session) {
            session.accountSet = key;
            session.accountSetName = entry->name;
            session.userNumber.clear();
            session.userName.clear();
            session.administrator = false;
        });
    }
    // The catalogue is not needed again until the workstation lists it again.
    const QMutexLocker lock(&m_connectionsLock);
    m_master.reset();
    return {};
}

std::expected<std::unique_ptr<Channel::ResultCursor>, QString>
SessionHandler::openQuery(const QString &sql)
{
    auto database = selected();
    if (!database)
        return std::unexpected(database.error());
    if (Sql::parseUserQuery(sql))
        return signIn(**database, sql);
    if (m_user.isEmpty() && sql != Sql::versionQuery())
        return std::unexpected(SignInFirst);
    Result<std::unique_ptr<RowCursor>> cursor = (*database)->openCursor(sql);
    if (!cursor)
        return std::unexpected(cursor.error());
    return std::make_unique<QueryResultCursor>(std::move(*cursor), m_database);
}

std::expected<QVariant, QString> SessionHandler::scalar(const QString &sql)
{
    auto database = selected();
    if (!database)
        return std::unexpected(database.error());
    if (m_user.isEmpty() && sql != Sql::versionQuery())
        return std::unexpected(SignInFirst);
    return (*database)->scalar(sql);
}

std::expected<std::unique_ptr<Channel::ResultCursor>, QString>
SessionHandler::signIn(DatabaseConnection &database, const QString &sql)
{
    const Result<DataSet> found = database.query(sql);
    if (!found)
        return std::unexpected(found.error());
    if (!found->isEmpty()) {
        m_user = found->fieldByName(QStringLiteral("FNumber")).toString();
        m_administrator
            = found->fieldByName(QStringLiteral("FPrimarygroup")).toInt() == AdministratorsGroup;
        if (m_liveSessions) {
            const QString name = found->fieldByName(QStringLiteral("FName")).toString();
            m_liveSessions->update(m_sessionId, [&](LiveSessions::Session &session) {
                session.userNumber = m_user;
                session.userName = name;
                session.administrator = m_administrator;
            });
        }
    }
    Channel::RowSet rows;
    rows.columns = found->columns();
    for (int i = 0; i < found->rowCount(); ++i)
        rows.rows.append(found->row(i));
    return std::make_unique<Channel::RowSetCursor>(std::move(rows));
}

std::expected<void, QString> SessionHandler::execute(const QStringList &batches,
                                                     Channel::ExecuteMode mode)
{
    auto found = selected();
    if (!found)
        return std::unexpected(found.error());
    if (m_user.isEmpty())
        return std::unexpected(SignInFirst);
    DatabaseConnection *database = *found;
    const auto runAll = [&]() -> Result<> {
        for (const QString &batch : batches) {
            if (auto done = database->execute(batch); !done)
                return done;
        }
        return {};
    };
    return mode == Channel::ExecuteMode::OneTransaction ? database->inTransaction(runAll)
                                                        : runAll();
}

std::expected<QDateTime, QString> SessionHandler::serverDateTime()
{
    if (m_user.isEmpty())
        return std::unexpected(SignInFirst);
    auto database = m_entry ? selected() : master();
    if (!database)
        return std::unexpected(database.error());
    return (*database)->serverDateTime();
}

std::expected<void, QString> SessionHandler::postNotice(const Channel::BillNotice &notice,
                                                        const QString &userNumber)
{
    auto database = selected();
    if (!database)
        return std::unexpected(database.error());
    if (m_user.isEmpty())
        return std::unexpected(SignInFirst);
    if (userNumber.trimmed().isEmpty() || userNumber.size() > Sql::Notices::UserWidth)
        return std::unexpected(QStringLiteral("用户编号“%1”无效").arg(userNumber));
    if (notice.billNo.size() > Sql::Notices::BillNoWidth)
        return std::unexpected(
            QStringLiteral("单据编号超过 %1 个字符").arg(Sql::Notices::BillNoWidth));
    if (auto stored = (*database)->execute(Sql::Notices::insertStatement(
            notice.tranType, notice.interId, notice.billNo, userNumber));
        !stored)
        return stored;
    if (m_noticePosted)
        m_noticePosted(*m_accountSet);
    return {};
}

std::expected<std::optional<Channel::PublishedRelease>, QString> SessionHandler::newestRelease()
{
    if (!m_releases)
        return RequestHandler::newestRelease();
    const auto newest = m_releases->newestRelease();
    if (!newest)
        return std::unexpected(newest.error());
    if (!*newest)
        return std::optional<Channel::PublishedRelease>();
    return Channel::PublishedRelease{(*newest)->manifest, (*newest)->signature};
}

std::expected<QByteArray, QString> SessionHandler::releaseChunk(const QString &version,
                                                                const QString &path,
                                                                qint64 offset,
                                                                qint64 length)
{
    if (!m_releases)
        return RequestHandler::releaseChunk(version, path, offset, length);
    auto chunk = m_releases->readChunk(version, path, offset, length);
    if (!chunk)
        return std::unexpected(chunk.error());
    return *std::move(chunk);
}

std::expected<void, QString> SessionHandler::setWorkstation(const QString &computer)
{
    if (m_user.isEmpty())
        return std::unexpected(SignInFirst);
    if (m_liveSessions) {
        const QString name = computer.left(Sql::Presence::ComputerWidth);
        m_liveSessions->update(m_sessionId,
                               [&](LiveSessions::Session &session) { session.computer = name; });
    }
    return {};
}

std::expected<Channel::RowSet, QString> SessionHandler::listSessions()
{
    if (m_user.isEmpty())
        return std::unexpected(SignInFirst);
    if (!m_administrator)
        return std::unexpected(AdministratorsOnly);
    if (!m_liveSessions)
        return RequestHandler::listSessions();
    // The users signed in to the account set the administrator administers; another account
    // set's users are none of theirs, and a session without a user is nobody yet.
    QList<LiveSessions::Session> sameAccountSet;
    for (const LiveSessions::Session &session : m_liveSessions->list()) {
        if (session.accountSet == m_accountSet && !session.userNumber.isEmpty())
            sameAccountSet << session;
    }
    return LiveSessions::toRows(sameAccountSet);
}

} // namespace Tarvo::AppServer
