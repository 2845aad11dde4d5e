#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// The tables of an account-set database, in T-SQL that runs on SQL Server and, through the
// embedded engine's translation, on SQLite; one statement per entry.
namespace Tarvo::Sql {

// Users and groups, branch companies, departments, options, bill types, the login log, the
// rights of users and groups and the bill notices, with indexes for every lookup the shell and
// the application server make.
QStringList accountSetSchema();

// First rows of a new account set: its version, the 'IC' options of a set not yet opened for
// business (period `today`'s year, period 1) and the company name.
QStringList accountSetSeed(const QString &version, const QString &companyName, const QDate &today);

// A bill type's title in the menu table (account-set tools and demonstrations).
QString menuRowStatement(int billId, const QString &title);

} // namespace Tarvo::Sql
