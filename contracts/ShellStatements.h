#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

#include <optional>

// Every statement the shell sends, with its text exactly as the databases expect it. Values are
// put in as T-SQL literals (quoted(): single quotes, inner quotes doubled) or decimal numbers.
namespace Tarvo::Sql {

// master: does the account-set catalogue exist?
QString catalogueExistsQuery();
// master: creates the account-set catalogue.
QString catalogueCreateTable();
// master: every account set of the catalogue.
QString catalogueListQuery();

// Account set: its database version; "1.0.0.1" when the row holds NULL.
QString versionQuery();
// Account set: the user with this number and encoded password; group rows and deleted rows
// never match.
QString userQuery(const QString &userNumber, const QString &encodedPassword);
// The two literals of a text that is exactly a user query as userQuery() makes it (each literal
// written '…' or N'…'); nothing for any other text, however close. The application server binds
// a session to its user by it.
struct UserQueryLiterals
{
    QString userNumber;
    QString encodedPassword;
};
std::optional<UserQueryLiterals> parseUserQuery(const QString &sql);
// Account set: the 'IC' and the 'General' options.
QString icSettingsQuery();
QString generalSettingsQuery();

// Account set: one row of the login log.
QString logRowStatement(int userId, int sonId, const QString &computer, const QString &logText);
QString loginLogText(const QString &userName);
QString logoutLogText(const QString &userName);
// Account set: how many days of log to keep.
QString logClearDayQuery();
// Days of log to keep for the value logClearDayQuery() returned: 30 when it is null, empty,
// no number, zero or negative.
int logKeepDays(const QVariant &value);
// Account set: deletes the log rows dated before the cutoff day (the day itself stays).
// `cutoffLiteral` is that day as the engine's own date literal (IDBAccess::dateLiteral), which
// the engine reads the same under every language and date setting.
QString logPurgeStatement(const QString &cutoffLiteral);

// Account set: the user's title of a bill type; empty text when NULL.
QString billTitleQuery(int billId);

} // namespace Tarvo::Sql
