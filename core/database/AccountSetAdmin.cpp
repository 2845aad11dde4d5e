#include "AccountSetAdmin.h"

#include "AccountSetSchema.h"
#include "CatalogueEntry.h"
#include "CatalogueStatements.h"
#include "DatabaseConnection.h"
#include "ServerStatements.h"
#include "ShellStatements.h"
#include "StringCodec.h"
#include "UserStatements.h"
#include "ZQConfiguration.h"

#include <QRandomGenerator>

namespace Tarvo::Database {

AccountSetAdmin::AccountSetAdmin(const TZQConfiguration &configuration, ConnectionSettings master)
    : m_configuration(configuration)
    , m_masterSettings(std::move(master))
{
    m_masterSettings.database = QStringLiteral("master");
}

AccountSetAdmin::~AccountSetAdmin() = default;

Result<> AccountSetAdmin::openMaster()
{
    if (m_master && m_master->isOpen())
        return {};
    m_master = DatabaseConnection::create(m_configuration);
    if (const Result<> opened = m_master->open(m_masterSettings); !opened)
        return opened;
    return ensureCatalogue();
}

Result<> AccountSetAdmin::ensureCatalogue()
{
    const Result<DataSet> rows = m_master->query(Sql::catalogueExistsQuery());
    if (!rows)
        return std::unexpected(rows.error());
    if (rows->isEmpty())
        return m_master->execute(Sql::catalogueCreateTable());
    return {};
}

Result<DataSet> AccountSetAdmin::findAccountSet(const QString &column, const QVariant &value)
{
    return m_master->query(Sql::Catalogue::findQuery(column, value));
}

ConnectionSettings AccountSetAdmin::loginOf(const DataSet &row) const
{
    return CatalogueEntry::fromRow(row, StringCodec(m_configuration.siteKey())).login;
}

QString AccountSetAdmin::randomLoginPassword()
{
    // Upper and lower case, digits and a sign: what SQL Server's password policy asks for; short
    // enough that its encoded form fits the catalogue's FPassWord.
    static const QString upper = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ");
    static const QString lower = QStringLiteral("abcdefghijkmnopqrstuvwxyz");
    static const QString digits = QStringLiteral("23456789");
    QRandomGenerator *random = QRandomGenerator::system();
    QString password;
    for (int i = 0; i < 4; ++i) {
        password += upper.at(random->bounded(int(upper.size())));
        password += lower.at(random->bounded(int(lower.size())));
        password += digits.at(random->bounded(int(digits.size())));
    }
    return password + QLatin1Char('#');
}

Result<> AccountSetAdmin::createAccountSet(const NewAccountSet &set)
{
    if (set.name.trimmed().isEmpty())
        return failure(QStringLiteral("账套名称不能为空。"));
    if (set.name.contains(QLatin1Char('|')))
        return failure(QStringLiteral("账套名称不能包含“|”。"));
    if (set.database.trimmed().isEmpty())
        return failure(QStringLiteral("数据库名称不能为空。"));
    if (set.adminNumber.trimmed().isEmpty())
        return failure(QStringLiteral("管理员编号不能为空。"));
    for (const QString &field : {set.number, set.name, set.database, set.server.host, set.server.user}) {
        if (field.size() > Sql::Catalogue::TextWidth)
            return failure(QStringLiteral("“%1”超过 %2 个字符。").arg(field, QString::number(Sql::Catalogue::TextWidth)));
    }
    const StringCodec codec(m_configuration.siteKey());
    // The login the catalogue keeps for the account set: its own, or the one that creates it.
    ConnectionSettings login = set.server;
    if (!set.ownLogin.isEmpty()) {
        if (m_configuration.engineType() != QLatin1String("sqlserver"))
            return failure(QStringLiteral("账套自己的登录（--own-login）只用于 SQL Server。"));
        if (set.ownLogin.size() > Sql::Catalogue::TextWidth)
            return failure(QStringLiteral("“%1”超过 %2 个字符。")
                               .arg(set.ownLogin, QString::number(Sql::Catalogue::TextWidth)));
        login.user = set.ownLogin;
        login.password = randomLoginPassword();
    }
    const QString encodedPassword = codec.encode(login.password);
    if (encodedPassword.size() > PasswordColumnWidth) {
        return failure(QStringLiteral("数据库登录密码太长：加密后有 %1 个字符，账套目录只能保存 %2 个。")
                           .arg(encodedPassword.size())
                           .arg(PasswordColumnWidth));
    }
    if (const Result<> opened = openMaster(); !opened)
        return opened;

    const Result<DataSet> sameName = findAccountSet(QStringLiteral("FName"), set.name);
    if (!sameName)
        return std::unexpected(sameName.error());
    if (!sameName->isEmpty())
        return failure(QStringLiteral("账套“%1”已存在。").arg(set.name));
    const Result<DataSet> sameDatabase = findAccountSet(QStringLiteral("FDataBase"), set.database);
    if (!sameDatabase)
        return std::unexpected(sameDatabase.error());
    if (!sameDatabase->isEmpty())
        return failure(QStringLiteral("数据库“%1”已被账套“%2”使用。")
                           .arg(set.database, sameDatabase->fieldByName(QStringLiteral("FName")).toString()));

    // The account set's own server: the catalogue server unless the entry names another.
    std::unique_ptr<DatabaseConnection> server = DatabaseConnection::create(m_configuration);
    ConnectionSettings serverMaster = set.server;
    serverMaster.database = QStringLiteral("master");
    if (const Result<> opened = server->open(serverMaster); !opened)
        return opened;
    const Result<bool> exists = server->databaseExists(set.database);
    if (!exists)
        return std::unexpected(exists.error());
    if (*exists)
        return failure(QStringLiteral("数据库“%1”已存在。").arg(set.database));
    if (const Result<> created = server->createDatabase(set.database); !created)
        return created;

    // From here on a failure drops the new database (and its own login) again.
    bool loginMade = false;
    const auto undo = [&](const QString &reason) {
        server->dropDatabase(set.database);
        if (loginMade)
            server->execute(Sql::Server::dropLoginStatement(set.ownLogin));
        return failure(reason);
    };
    {
        std::unique_ptr<DatabaseConnection> db = DatabaseConnection::create(m_configuration);
        ConnectionSettings accountSettings = set.server;
        accountSettings.database = set.database;
        if (const Result<> opened = db->open(accountSettings); !opened)
            return undo(opened.error());
        const QString version = m_configuration.GetVersion();
        const Result<> built = db->inTransaction([&]() -> Result<> {
            QStringList statements = Sql::accountSetSchema();
            statements << Sql::accountSetSeed(version, set.companyName.isEmpty() ? set.name : set.companyName,
                                              QDate::currentDate());
            statements << Sql::Users::insertStatement(AdministratorGroup, QStringLiteral("Administrators"),
                                                      QStringLiteral("系统管理员组"), AdministratorGroup, QString());
            statements << Sql::Users::insertStatement(UserGroup, QStringLiteral("Users"),
                                                      QStringLiteral("普通用户组"), UserGroup, QString());
            statements << Sql::Users::insertStatement(3, set.adminNumber, set.adminName, AdministratorGroup,
                                                      codec.encode(set.adminPassword));
            for (const QString &statement : std::as_const(statements)) {
                if (const Result<> executed = db->execute(statement); !executed)
                    return executed;
            }
            return {};
        });
        if (!built)
            return undo(built.error());
    }
    if (!set.ownLogin.isEmpty()) {
        // Built by the creating login; then handed to a login that owns this database alone.
        if (const Result<> made
            = server->execute(Sql::Server::createLoginStatement(login.user, login.password));
            !made)
            return undo(made.error());
        loginMade = true;
        if (const Result<> owned
            = server->execute(Sql::Server::ownDatabaseStatement(set.database, login.user));
            !owned)
            return undo(owned.error());
    }
    const Result<> listed
        = m_master->execute(Sql::Catalogue::insertStatement(set.number,
                                                            set.name,
                                                            set.server.host,
                                                            set.database,
                                                            login.user,
                                                            encodedPassword,
                                                            m_configuration.GetVersion()));
    if (!listed)
        return undo(listed.error());
    return {};
}

Result<DataSet> AccountSetAdmin::listAccountSets()
{
    if (const Result<> opened = openMaster(); !opened)
        return std::unexpected(opened.error());
    return m_master->query(Sql::catalogueListQuery());
}

Result<> AccountSetAdmin::addUser(const QString &accountSetName, const QString &number,
                                  const QString &name, const QString &password, int group)
{
    const QString encoded = StringCodec(m_configuration.siteKey()).encode(password);
    const QString problem = Sql::Users::newUserProblem(number.trimmed(), name.trimmed(), encoded);
    if (!problem.isEmpty())
        return failure(problem);
    if (const Result<> opened = openMaster(); !opened)
        return opened;
    const Result<DataSet> row = findAccountSet(QStringLiteral("FName"), accountSetName);
    if (!row)
        return std::unexpected(row.error());
    if (row->isEmpty())
        return failure(QStringLiteral("没有名为“%1”的账套。").arg(accountSetName));
    std::unique_ptr<DatabaseConnection> db = DatabaseConnection::create(m_configuration);
    if (const Result<> opened = db->open(loginOf(*row)); !opened)
        return opened;

    const Result<QVariant> groups = db->scalar(Sql::Users::groupCountQuery(group));
    if (!groups)
        return std::unexpected(groups.error());
    if (groups->toInt() == 0)
        return failure(QStringLiteral("用户组 %1 不存在。").arg(group));
    const Result<QVariant> users = db->scalar(Sql::Users::activeNumberCountQuery(number.trimmed()));
    if (!users)
        return std::unexpected(users.error());
    if (users->toInt() > 0)
        return failure(QStringLiteral("用户编号“%1”已存在。").arg(number.trimmed()));
    return db->execute(Sql::Users::insertNextStatement(number.trimmed(), name.trimmed(), group, encoded));
}

Result<> AccountSetAdmin::renameAccountSet(int id, const QString &newName)
{
    if (newName.trimmed().isEmpty() || newName.contains(QLatin1Char('|'))
        || newName.size() > Sql::Catalogue::TextWidth)
        return failure(QStringLiteral("账套名称不能为空、不能包含“|”，且不能超过 50 个字符。"));
    if (const Result<> opened = openMaster(); !opened)
        return opened;
    const Result<DataSet> row = findAccountSet(QStringLiteral("FName"), newName);
    if (!row)
        return std::unexpected(row.error());
    if (!row->isEmpty() && row->fieldByName(QStringLiteral("FId")).toInt() != id)
        return failure(QStringLiteral("账套“%1”已存在。").arg(newName));
    return m_master->execute(Sql::Catalogue::renameStatement(id, newName));
}

Result<> AccountSetAdmin::removeAccountSet(int id, bool dropDatabase)
{
    if (const Result<> opened = openMaster(); !opened)
        return opened;
    const Result<DataSet> row = findAccountSet(QStringLiteral("FId"), id);
    if (!row)
        return std::unexpected(row.error());
    if (row->isEmpty())
        return failure(QStringLiteral("账套 %1 不存在。").arg(id));
    // The entry goes first: should dropping fail, the data is still there to be found again.
    if (const Result<> removed = m_master->execute(Sql::Catalogue::deleteStatement(id)); !removed)
        return removed;
    if (!dropDatabase)
        return {};
    ConnectionSettings settings = loginOf(*row);
    settings.database = QStringLiteral("master");
    std::unique_ptr<DatabaseConnection> server = DatabaseConnection::create(m_configuration);
    Result<> dropped = server->open(settings);
    if (dropped)
        dropped = server->dropDatabase(row->fieldByName(QStringLiteral("FDataBase")).toString());
    if (!dropped)
        return failure(QStringLiteral("账套已从目录中删除，但数据库未能删除：") + dropped.error());
    return {};
}

} // namespace Tarvo::Database
