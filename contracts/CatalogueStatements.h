#pragma once

#include <QString>
#include <QVariant>

// Changes to the account-set catalogue T_SYS_AccountList in master, made by the administration
// tool and the account-set windows. The login's own catalogue statements are in ShellStatements.
namespace Tarvo::Sql::Catalogue {

// Column widths of T_SYS_AccountList: every text column is varchar(50).
constexpr int TextWidth = 50;

// The entries whose `column` equals `value` (a number or a text).
QString findQuery(const QString &column, const QVariant &value);
// One account set; the password already encoded.
QString insertStatement(const QString &number, const QString &name, const QString &host,
                        const QString &database, const QString &user,
                        const QString &encodedPassword, const QString &version);
QString renameStatement(int id, const QString &newName);
QString deleteStatement(int id);

// The entry's password `storedCode` in another encoded form, `newCode`; changes nothing when
// the entry no longer holds `storedCode`.
QString reencodePasswordStatement(int id, const QString &storedCode, const QString &newCode);

} // namespace Tarvo::Sql::Catalogue
