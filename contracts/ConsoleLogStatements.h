#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// The record of the SQL console's runs: one row of T_SYS_ConsoleLog in the account set's own
// database per "执行" or "查询", whoever ran it from whichever computer, how long it took and how
// it ended. The console makes the table the first time it writes to an account set without it.
namespace Tarvo::Sql::ConsoleLog {

// The statement text is kept up to this many characters (UTF-16 units, as nvarchar counts).
constexpr int TextLimit = 4000;
constexpr int ErrorLimit = 2000;
constexpr int NameWidth = 80;

// How a run ended, as stored and shown.
QString completed(); // 完成
QString failed();    // 失败
QString stopped();   // 已停止

struct Entry
{
    int userId = 0;
    QString userName;
    QString computer;
    // When the run began, by the database's clock (ms since the epoch), and the same as a
    // literal that the database reads as that moment (see startLiteral()).
    qint64 startMs = 0;
    QString start;
    qint64 durationMs = 0;
    qint64 rows = -1; // read or affected; below 0 when not known
    QString outcome;
    QString error;
    QString kind; // 执行 or 查询
    QString text;
};

// The table, one statement; made when missing.
QStringList schema();
// The id of the table; NULL while it does not exist.
QString tableExistsQuery();
// `start` as a literal for `dateLiteral`, the data-access layer's quoted literal of its day
// ('yyyyMMdd' or 'yyyy-MM-dd'): the same form with the time of day after it.
QString startLiteral(const QString &dateLiteral, const QTime &time);
// `text` cut to `limit` UTF-16 units, never in the middle of a surrogate pair.
QString cut(const QString &text, int limit);
QString insertStatement(const Entry &entry);
// The newest `count` runs first: FUserID, FUserName, FComputer, FStart, FDuration, FRows,
// FOutcome, FError, FKind, FSQL.
QString listQuery(int count);

} // namespace Tarvo::Sql::ConsoleLog
