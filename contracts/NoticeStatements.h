#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Bill notices of an account set: rows of T_SYS_BillNotice in the account set's own database,
// one per bill announced to one user. Whoever announces a bill inserts a row (the application
// server's "notify" command and its "post-notice" call, a trigger, another program); the
// application server delivers each row to the listeners of its user and marks it delivered.
//
// Delivery claims rows so that several servers over one database deliver each row once: a
// server marks pending rows with a claim token of its own in one UPDATE that only touches rows
// still pending, reads back which of them carry its token, and delivers exactly those.
namespace Tarvo::Sql::Notices {

constexpr int BillNoWidth = 80;   // FBillNo nvarchar(80)
constexpr int UserWidth = 50;     // FUser varchar(50), a user number as T_SYS_User.FNumber
constexpr int ClaimWidth = 64;    // FDeliveredBy varchar(64)
// Rows claimed by one poll at most, so that one statement stays small.
constexpr int ClaimBatch = 500;

// The table and its index, one statement each; part of every new account set's schema.
QStringList schema();
// The id of the notice table; NULL in an account set made before it existed.
QString tableExistsQuery();

// A notice for the user with the number `userNumber`.
QString insertStatement(int tranType, int interId, const QString &billNo, const QString &userNumber);

// At most ClaimBatch pending notices of the users `userNumbers`, oldest first:
// FID, FTranType, FInterID, FBillNo, FUser.
QString pendingQuery(const QStringList &userNumbers);
// Marks the notices `ids` delivered by `claim`, those still pending only.
QString claimStatement(const QList<qint64> &ids, const QString &claim);
// Which of the notices `ids` carry `claim`: FID.
QString claimedQuery(const QList<qint64> &ids, const QString &claim);
// Makes a notice claimed by `claim` pending again (its listener went away before it got it).
QString releaseStatement(qint64 id, const QString &claim);

} // namespace Tarvo::Sql::Notices
