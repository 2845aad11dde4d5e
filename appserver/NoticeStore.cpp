#include "NoticeStore.h"

#include "AppServerLog.h"
#include "DataSet.h"
#include "DatabaseConnection.h"
#include "NoticeStatements.h"

namespace Tarvo::AppServer {

using Database::DatabaseConnection;

NoticeStore::NoticeStore(const AccountSets &accountSets, QString serverId)
    : m_accountSets(accountSets)
    , m_serverId(std::move(serverId))
{}

NoticeStore::~NoticeStore() = default;

DatabaseConnection *NoticeStore::database(int accountSet)
{
    if (auto found = m_databases.constFind(accountSet); found != m_databases.constEnd())
        return found->get();
    auto opened = m_accountSets.open(accountSet);
    if (!opened) {
        forget(accountSet, opened.error());
        return nullptr;
    }
    return m_databases.insert(accountSet, std::move(*opened))->get();
}

void NoticeStore::forget(int accountSet, const QString &reason)
{
    m_databases.remove(accountSet);
    if (m_failing.value(accountSet) != reason) {
        qCWarning(lcAppServer).noquote()
            << "notices of account set" << accountSet << "cannot be read:" << reason;
    }
    m_failing.insert(accountSet, reason);
}

void NoticeStore::poll(const QHash<int, QStringList> &listeners,
                       const std::function<void(QList<ClaimedNotice>)> &done)
{
    // Account sets nobody listens in any more need no connection.
    for (auto it = m_databases.begin(); it != m_databases.end();) {
        if (listeners.contains(it.key()))
            ++it;
        else
            it = m_databases.erase(it);
    }
    QList<ClaimedNotice> claimed;
    for (auto it = listeners.constBegin(); it != listeners.constEnd(); ++it) {
        DatabaseConnection *connection = database(it.key());
        if (!connection)
            continue;
        claimed << claim(it.key(), *connection, it.value());
    }
    done(std::move(claimed));
}

QList<ClaimedNotice> NoticeStore::claim(int accountSet, DatabaseConnection &database,
                                        const QStringList &users)
{
    const Result<DataSet> read = database.query(Sql::Notices::pendingQuery(users));
    if (!read) {
        forget(accountSet, read.error());
        return {};
    }
    const DataSet &pending = *read;
    if (m_failing.remove(accountSet))
        qCInfo(lcAppServer) << "notices of account set" << accountSet << "can be read again";
    if (pending.isEmpty())
        return {};

    QList<qint64> ids;
    QHash<qint64, ClaimedNotice> byId;
    const QString claim = QStringLiteral("%1:%2").arg(m_serverId).arg(m_nextClaim++);
    for (int row = 0; row < pending.rowCount(); ++row) {
        ClaimedNotice notice;
        notice.accountSet = accountSet;
        notice.id = pending.value(row, 0).toLongLong();
        notice.notice.tranType = pending.value(row, 1).toInt();
        notice.notice.interId = pending.value(row, 2).toInt();
        notice.notice.billNo = pending.value(row, 3).toString();
        notice.userNumber = pending.value(row, 4).toString();
        notice.claim = claim;
        ids << notice.id;
        byId.insert(notice.id, notice);
    }
    // One statement marks the rows still pending; another server that claims the same rows at
    // the same time gets the others, or none.
    if (auto marked = database.execute(Sql::Notices::claimStatement(ids, claim)); !marked) {
        forget(accountSet, marked.error());
        return {};
    }
    const Result<DataSet> claimedRows = database.query(Sql::Notices::claimedQuery(ids, claim));
    if (!claimedRows) {
        forget(accountSet, claimedRows.error());
        return {};
    }
    const DataSet &mine = *claimedRows;
    QList<ClaimedNotice> claimed;
    for (const qint64 id : std::as_const(ids)) {
        for (int row = 0; row < mine.rowCount(); ++row) {
            if (mine.value(row, 0).toLongLong() == id) {
                claimed << byId.value(id);
                break;
            }
        }
    }
    return claimed;
}

void NoticeStore::release(const QList<ClaimedNotice> &notices)
{
    for (const ClaimedNotice &notice : notices) {
        DatabaseConnection *connection = database(notice.accountSet);
        if (!connection)
            continue;
        if (auto released = connection->execute(Sql::Notices::releaseStatement(notice.id, notice.claim));
            !released)
            forget(notice.accountSet, released.error());
    }
}

} // namespace Tarvo::AppServer
