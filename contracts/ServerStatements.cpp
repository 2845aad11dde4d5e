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

} // namespace Tarvo::Sql::Server
