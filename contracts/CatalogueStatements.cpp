#include "CatalogueStatements.h"

#include "ShellStatements.h"
#include "SqlLiteral.h"

#include <QVariant>

namespace Tarvo::Sql::Catalogue {

QString findQuery(const QString &column, const QVariant &value)
{
    const QString literal = value.typeId() == QMetaType::Int ? value.toString() : quoted(value.toString());
    return catalogueListQuery() + QStringLiteral(" WHERE ") + column + QStringLiteral(" = ") + literal;
}

QString insertStatement(const QString &number, const QString &name, const QString &host,
                        const QString &database, const QString &user,
                        const QString &encodedPassword, const QString &version)
{
    return QStringLiteral("INSERT INTO T_SYS_AccountList (FNumber, FName, FCreateDateTime, FIsWinNT, "
                          "FHost, FDataBase, FUser, FPassWord, FVersion) "
                          "VALUES (%1, %2, getdate(), 0, %3, %4, %5, %6, %7)")
        .arg(quoted(number), quoted(name), quoted(host), quoted(database), quoted(user),
             quoted(encodedPassword), quoted(version));
}

QString renameStatement(int id, const QString &newName)
{
    // One arg() for both: a chained one would read a "%1" in the name as its own place.
    return QStringLiteral("UPDATE T_SYS_AccountList SET FName = %1 WHERE FId = %2")
        .arg(quoted(newName), QString::number(id));
}

QString reencodePasswordStatement(int id, const QString &storedCode, const QString &newCode)
{
    return QStringLiteral(
               "UPDATE T_SYS_AccountList SET FPassWord = %1 WHERE FId = %2 AND FPassWord = %3")
        .arg(quoted(newCode), QString::number(id), quoted(storedCode));
}

QString deleteStatement(int id)
{
    return QStringLiteral("DELETE FROM T_SYS_AccountList WHERE FId = %1").arg(id);
}

} // namespace Tarvo::Sql::Catalogue
