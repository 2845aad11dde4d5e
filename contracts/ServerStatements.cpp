#include "ServerStatements.h"

#include "SqlLiteral.h"

namespace Tarvo::Sql::Server {

QString dateTimeQuery()
{
    return QStringLiteral("SELECT GETDATE()");
}

QString databaseExistsQuery(const QString &name)
{
    return QStringLiteral("SELECT COUNT(*) FROM master.dbo.sysdatabases WHERE name = ") + quoted(name);
}

QString createDatabaseStatement(const QString &name)
{
    return QStringLiteral("CREATE DATABASE ") + bracketed(name);
}

QString dropDatabaseStatement(const QString &name)
{
    return QStringLiteral("DROP DATABASE ") + bracketed(name);
}

QString createLoginStatement(const QString &login, const QString &password)
{
    return QStringLiteral("CREATE LOGIN ") + bracketed(login) + QStringLiteral(" WITH PASSWORD = ")
           + nationalQuoted(password);
}

QString dropLoginStatement(const QString &login)
{
    return QStringLiteral("DROP LOGIN ") + bracketed(login);
}

QString ownDatabaseStatement(const QString &database, const QString &login)
{
    return QStringLiteral("ALTER AUTHORIZATION ON DATABASE::") + bracketed(database)
           + QStringLiteral(" TO ") + bracketed(login);
}

QString isSysadminQuery()
{
    return QStringLiteral("SELECT IS_SRVROLEMEMBER('sysadmin')");
}

QString databaseAccessQuery(const QString &name)
{
    return QStringLiteral("SELECT HAS_DBACCESS(") + nationalQuoted(name) + QStringLiteral(")");
}

} // namespace Tarvo::Sql::Server
