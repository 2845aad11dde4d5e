#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// The tables of an account-set database, in T-SQL that runs on SQL Server and, through the
// embedded engine's translation, on SQLite; one statement per entry.
namespace Tarvo::Sql {

// Users and groups, branch companies, departments, options, bill types, the login log and
// the rights of users and groups, with indexes for every lookup the shell makes.
QStringList accountSetSchema();

// First rows of a new account set: its version, the 'IC' options of a set not yet opened for
// business (period `today`'s year, period 1) and the company name.
QStringList accountSetSeed(const QString &version, const QString &companyName, const QDate &today);

// A user or a group row (a group is its own group: FUserID = FPrimarygroup).
QString insertUserStatement(int userId, const QString &number, const QString &name,
                            int primaryGroup, const QString &encodedPassword);

// master: one account set of the catalogue; the password already encoded.
QString insertCatalogueRowStatement(const QString &number, const QString &name,
                                    const QString &host, const QString &database,
                                    const QString &user, const QString &encodedPassword,
                                    const QString &version);

} // namespace Tarvo::Sql
