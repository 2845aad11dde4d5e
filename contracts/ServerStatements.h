#pragma once

#include <QString>

// What the database engines ask a server for themselves: its clock and its databases.
namespace Tarvo::Sql::Server {

QString dateTimeQuery();
// 1 when the server has a database named `name`, else 0.
QString databaseExistsQuery(const QString &name);
QString createDatabaseStatement(const QString &name);
QString dropDatabaseStatement(const QString &name);

// SQL Server: a login of an account set's own, which owns that one database and nothing else.
QString createLoginStatement(const QString &login, const QString &password);
QString dropLoginStatement(const QString &login);
QString ownDatabaseStatement(const QString &database, const QString &login);
// 1 when the connection's login is a sysadmin, else 0.
QString isSysadminQuery();
// 1 when the connection's login can open database `name`, else 0.
QString databaseAccessQuery(const QString &name);

} // namespace Tarvo::Sql::Server
