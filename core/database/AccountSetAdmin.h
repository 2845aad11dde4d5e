#pragma once

#include "CatalogueStatements.h"
#include "ConnectionSettings.h"
#include "UserStatements.h"
#include "DataSet.h"
#include "Result.h"
#include "core_global.h"

#include <QString>

class TZQConfiguration;

namespace Tarvo::Database {

class DatabaseConnection;

// A new account set: its catalogue entry, its database and login, and its first administrator.
struct NewAccountSet
{
    QString number;
    QString name;
    QString database;
    ConnectionSettings server; // the server and login that will own the database
    QString companyName;
    QString adminNumber = QStringLiteral("0001");
    QString adminName = QStringLiteral("系统管理员");
    QString adminPassword;
    // SQL Server: a login of the account set's own, made here with a random password, that owns
    // the new database and nothing else; the catalogue keeps it instead of `server`'s login.
    // Empty: the catalogue keeps `server`'s login.
    QString ownLogin;
};

// Creating, listing and changing account sets on the catalogue server, for the administration
// tool and the account-set windows. Every operation does all of its work or none; a failure
// carries a reason fit for the user.
class TARVO_CORE_EXPORT AccountSetAdmin
{
public:
    static constexpr int AdministratorGroup = Sql::Users::AdministratorGroup;
    static constexpr int UserGroup = Sql::Users::UserGroup;
    static constexpr int PasswordColumnWidth = Sql::Catalogue::TextWidth; // FPassWord varchar(50)
    // A password for an account set's own login (13 characters, every kind SQL Server asks for).
    static QString randomLoginPassword();

    // `master`: the catalogue server and its login.
    AccountSetAdmin(const TZQConfiguration &configuration, ConnectionSettings master);
    ~AccountSetAdmin();

    Result<> createAccountSet(const NewAccountSet &accountSet);
    Result<DataSet> listAccountSets();
    // Adds a user to the account set named `accountSetName`, in group `group`.
    Result<> addUser(const QString &accountSetName, const QString &number, const QString &name,
                     const QString &password, int group = UserGroup);
    Result<> renameAccountSet(int id, const QString &newName);
    // Removes the catalogue entry; the database itself is dropped only when `dropDatabase`.
    Result<> removeAccountSet(int id, bool dropDatabase);

private:
    Result<> openMaster();
    Result<> ensureCatalogue();
    Result<DataSet> findAccountSet(const QString &column, const QVariant &value);
    // The login a catalogue row holds for its database, the password decoded.
    ConnectionSettings loginOf(const DataSet &row) const;

    const TZQConfiguration &m_configuration;
    ConnectionSettings m_masterSettings;
    std::unique_ptr<DatabaseConnection> m_master;
};

} // namespace Tarvo::Database
