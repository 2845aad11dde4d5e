#pragma once

#include <QString>
#include <QStringList>
#include <QTime>

// Who is signed in to an account set now: one row of T_SYS_Presence in the account set's own
// database per signed-in main window, keyed by an identifier of that sign-in. The workstation
// writes its row when its main window appears, refreshes the row's heartbeat (the database
// server's clock) at a fixed interval and deletes it when the window closes. A row whose heartbeat
// is older than the lapse belongs to a workstation that is gone (crashed, cut off): lists leave it
// out, and every heartbeat deletes such rows. The same table serves both connect modes; in middle
// tier the statements travel through the application server like any other.
namespace Tarvo::Sql::Presence {

constexpr int SessionWidth = 64;  // FSession varchar(64)
constexpr int UserNameWidth = 50; // FUserName nvarchar(50), as T_SYS_User.FName
constexpr int ComputerWidth = 64; // FComputer nvarchar(64)
constexpr int ModeWidth = 20;     // FMode nvarchar(20)

// A heartbeat a minute; a workstation drops out after three missed ones.
constexpr int DefaultIntervalSeconds = 60;
constexpr int DefaultLapseSeconds = 3 * DefaultIntervalSeconds;

// What FMode holds.
inline QString directMode()
{
    return QStringLiteral("直连");
}
inline QString middleTierMode()
{
    return QStringLiteral("应用服务器");
}

// The id of the presence table; NULL where it has not been made yet.
QString tableExistsQuery();
// The table, one statement.
QString createTable();

// One row of the presence table: who, from where, through what.
struct Entry
{
    QString session; // the sign-in's identifier, unique across workstations
    int userId = 0;
    QString userName;
    QString computer;
    QString mode; // directMode() or middleTierMode()
};

// The heartbeat of `entry`, one batch: refreshes its row, or writes it anew (signed in now) when
// there is none, whether this is the first heartbeat or another writer purged the row meanwhile.
// With a cutoff (a date-time literal of the engine, see dateTimeLiteral) it also deletes every
// row whose heartbeat lies before it. Texts too long for their columns are cut to fit.
QStringList heartbeatBatch(const Entry &entry, const QString &cutoffLiteral = QString());
// Deletes the row of the sign-in `session`.
QString leaveStatement(const QString &session);
// The rows whose heartbeat lies at or after the cutoff, by user name and computer:
// FUserID, FUserName, FComputer, FMode, FSignedIn, FHeartbeat.
QString listQuery(const QString &cutoffLiteral);

// A date literal of either engine's form ('yyyyMMdd' or 'yyyy-MM-dd', as IDBAccess::dateLiteral
// gives it) with `time` added, 'yyyyMMdd HH:mm:ss.zzz' or 'yyyy-MM-dd HH:mm:ss.zzz': SQL Server
// reads the first the same under every language and date setting, the embedded engine compares
// the second as text with the date-times it stores.
QString dateTimeLiteral(const QString &dateLiteral, const QTime &time);

} // namespace Tarvo::Sql::Presence
