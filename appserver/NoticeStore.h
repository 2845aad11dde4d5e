#pragma once

#include "AccountSets.h"
#include "ChannelTypes.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace Tarvo::Database {
class DatabaseConnection;
}

namespace Tarvo::AppServer {

// A notice this server has claimed for delivery.
struct ClaimedNotice
{
    int accountSet = 0;
    qint64 id = 0;
    QString userNumber;
    Channel::BillNotice notice;
    QString claim;
};

// The database side of notice delivery, on a thread of its own (it blocks on the databases):
// finds the pending notices of the users listening now and claims them for this server, so that
// of several servers over one database exactly one delivers each; and makes a claimed notice
// pending again when its listener has gone. Keeps one connection per account set that has
// listeners.
class NoticeStore final : public QObject
{
    Q_OBJECT

public:
    // `serverId` makes this server's claims its own; unique per run.
    NoticeStore(const AccountSets &accountSets, QString serverId);
    ~NoticeStore() override;

    // For each account set, the numbers of the users listening in it. Claims what is pending for
    // them and hands it to `done`, oldest first.
    void poll(const QHash<int, QStringList> &listeners,
              const std::function<void(QList<ClaimedNotice>)> &done);
    // Makes the notices pending again.
    void release(const QList<ClaimedNotice> &notices);

private:
    Database::DatabaseConnection *database(int accountSet);
    void forget(int accountSet, const QString &reason);
    QList<ClaimedNotice> claim(int accountSet, Database::DatabaseConnection &database,
                               const QStringList &users);

    const AccountSets &m_accountSets;
    QString m_serverId;
    quint64 m_nextClaim = 1;
    QHash<int, std::shared_ptr<Database::DatabaseConnection>> m_databases;
    // Account sets whose last poll failed, so that a failure is logged once, not every poll.
    QHash<int, QString> m_failing;
};

} // namespace Tarvo::AppServer
