#pragma once

#include <QString>

// What the database engines ask a server for themselves: its clock and its databases.
namespace Tarvo::Sql::Server {

QString dateTimeQuery();
// 1 when the server has a database named `name`, else 0.
QString databaseExistsQuery(const QString &name);
QString createDatabaseStatement(const QString &name);
QString dropDatabaseStatement(const QString &name);

} // namespace Tarvo::Sql::Server
