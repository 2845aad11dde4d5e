#include "AccountSetAdmin.h"

#include "AccountSetSchema.h"
#include "CatalogueStatements.h"
#include "CatalogueEntry.h"
#include "DatabaseConnection.h"
#include "ShellStatements.h"
#include "UserStatements.h"
#include "StringCodec.h"
#include "ZQConfiguration.h"

namespace Tarvo::Database {

AccountSetAdmin::AccountSetAdmin(const TZQConfiguration &configuration, ConnectionSettings master)
    : m_configuration(configuration)
    , m_masterSettings(std::move(master))
{
    m_masterSettings.database = QStringLiteral("master");
}

AccountSetAdmin::~AccountSetAdmin() = default;

bool AccountSetAdmin::fail(const QString &message)
{
    m_lastError = message;
    return false;
}

bool AccountSetAdmin::openMaster()
{
    if (m_master && m_master->isOpen())
        return true;
    m_master = DatabaseConnection::create(m_configuration);
    if (!m_master->open(m_masterSettings))
        return fail(m_master->lastError());
    return ensureCatalogue();
}

bool AccountSetAdmin::ensureCatalogue()
{
    DataSet rows;
    if (!m_master->query(Sql::catalogueExistsQuery(), rows))
        return fail(m_master->lastError());
    if (rows.isEmpty() && !m_master->execute(Sql::catalogueCreateTable()))
        return fail(m_master->lastError());
    return true;
}

bool AccountSetAdmin::findAccountSet(const QString &column, const QVariant &value, DataSet *row)
{
    if (!m_master->query(Sql::Catalogue::findQuery(column, value), *row))
        return fail(m_master->lastError());
    return true;
}

ConnectionSettings AccountSetAdmin::loginOf(const DataSet &row) const
{
    return CatalogueEntry::fromRow(row, StringCodec(m_configuration.siteKey())).login;
}

bool AccountSetAdmin::openAccountSet(const DataSet &row, DatabaseConnection &connection)
{
    if (!connection.open(loginOf(row)))
        return fail(connection.lastError());
    return true;
}

bool AccountSetAdmin::createAccountSet(const NewAccountSet &set)
{
    if (set.name.trimmed().isEmpty())
        return fail(QStringLiteral("账套名称不能为空。"));
    if (set.name.contains(QLatin1Char('|')))
        return fail(QStringLiteral("账套名称不能包含“|”。"));
    if (set.database.trimmed().isEmpty())
        return fail(QStringLiteral("数据库名称不能为空。"));
    if (set.adminNumber.trimmed().isEmpty())
        return fail(QStringLiteral("管理员编号不能为空。"));
    for (const QString &field : {set.number, set.name, set.database, set.server.host, set.server.user}) {
        if (field.size() > Sql::Catalogue::TextWidth)
            return fail(QStringLiteral("“%1”超过 %2 个字符。").arg(field, QString::number(Sql::Catalogue::TextWidth)));
    }
    const StringCodec codec(m_configuration.siteKey());
    const QString encodedPassword = codec.encode(set.server.password);
    if (encodedPassword.size() > PasswordColumnWidth) {
        return fail(QStringLiteral("数据库登录密码太长：加密后有 %1 个字符，账套目录只能保存 %2 个。")
                        .arg(encodedPassword.size())
                        .arg(PasswordColumnWidth));
    }
    if (!openMaster())
        return false;

    DataSet existing;
    if (!findAccountSet(QStringLiteral("FName"), set.name, &existing))
        return false;
    if (!existing.isEmpty())
        return fail(QStringLiteral("账套“%1”已存在。").arg(set.name));
    if (!findAccountSet(QStringLiteral("FDataBase"), set.database, &existing))
        return false;
    if (!existing.isEmpty())
        return fail(QStringLiteral("数据库“%1”已被账套“%2”使用。")
                        .arg(set.database, existing.fieldByName(QStringLiteral("FName")).toString()));

    // The account set's own server: the catalogue server unless the entry names another.
    std::unique_ptr<DatabaseConnection> server = DatabaseConnection::create(m_configuration);
    ConnectionSettings serverMaster = set.server;
    serverMaster.database = QStringLiteral("master");
    if (!server->open(serverMaster))
        return fail(server->lastError());
    bool exists = false;
    if (!server->databaseExists(set.database, &exists))
        return fail(server->lastError());
    if (exists)
        return fail(QStringLiteral("数据库“%1”已存在。").arg(set.database));
    if (!server->createDatabase(set.database))
        return fail(server->lastError());

    // From here on a failure drops the new database again.
    const auto undo = [&](const QString &reason) {
        server->dropDatabase(set.database);
        return fail(reason);
    };
    {
        std::unique_ptr<DatabaseConnection> db = DatabaseConnection::create(m_configuration);
        ConnectionSettings accountSettings = set.server;
        accountSettings.database = set.database;
        if (!db->open(accountSettings))
            return undo(db->lastError());
        const QString version = m_configuration.GetVersion();
        const bool built = db->inTransaction([&] {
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
                if (!db->execute(statement))
                    return false;
            }
            return true;
        });
        if (!built)
            return undo(db->lastError());
    }
    if (!m_master->execute(Sql::Catalogue::insertStatement(set.number, set.name, set.server.host,
                                                            set.database, set.server.user,
                                                            encodedPassword, m_configuration.GetVersion())))
        return undo(m_master->lastError());
    return true;
}

bool AccountSetAdmin::listAccountSets(DataSet *rows)
{
    if (!openMaster())
        return false;
    if (!m_master->query(Sql::catalogueListQuery(), *rows))
        return fail(m_master->lastError());
    return true;
}

bool AccountSetAdmin::addUser(const QString &accountSetName, const QString &number,
                              const QString &name, const QString &password, int group)
{
    const QString encoded = StringCodec(m_configuration.siteKey()).encode(password);
    const QString problem = Sql::Users::newUserProblem(number.trimmed(), name.trimmed(), encoded);
    if (!problem.isEmpty())
        return fail(problem);
    if (!openMaster())
        return false;
    DataSet row;
    if (!findAccountSet(QStringLiteral("FName"), accountSetName, &row))
        return false;
    if (row.isEmpty())
        return fail(QStringLiteral("没有名为“%1”的账套。").arg(accountSetName));
    std::unique_ptr<DatabaseConnection> db = DatabaseConnection::create(m_configuration);
    if (!openAccountSet(row, *db))
        return false;

    QVariant found;
    if (!db->scalar(Sql::Users::groupCountQuery(group), &found))
        return fail(db->lastError());
    if (found.toInt() == 0)
        return fail(QStringLiteral("用户组 %1 不存在。").arg(group));
    if (!db->scalar(Sql::Users::activeNumberCountQuery(number.trimmed()), &found))
        return fail(db->lastError());
    if (found.toInt() > 0)
        return fail(QStringLiteral("用户编号“%1”已存在。").arg(number.trimmed()));
    if (!db->execute(Sql::Users::insertNextStatement(number.trimmed(), name.trimmed(), group, encoded)))
        return fail(db->lastError());
    return true;
}

bool AccountSetAdmin::renameAccountSet(int id, const QString &newName)
{
    if (newName.trimmed().isEmpty() || newName.contains(QLatin1Char('|'))
        || newName.size() > Sql::Catalogue::TextWidth)
        return fail(QStringLiteral("账套名称不能为空、不能包含“|”，且不能超过 50 个字符。"));
    if (!openMaster())
        return false;
    DataSet row;
    if (!findAccountSet(QStringLiteral("FName"), newName, &row))
        return false;
    if (!row.isEmpty() && row.fieldByName(QStringLiteral("FId")).toInt() != id)
        return fail(QStringLiteral("账套“%1”已存在。").arg(newName));
    if (!m_master->execute(Sql::Catalogue::renameStatement(id, newName)))
        return fail(m_master->lastError());
    return true;
}

bool AccountSetAdmin::removeAccountSet(int id, bool dropDatabase)
{
    if (!openMaster())
        return false;
    DataSet row;
    if (!findAccountSet(QStringLiteral("FId"), id, &row))
        return false;
    if (row.isEmpty())
        return fail(QStringLiteral("账套 %1 不存在。").arg(id));
    // The entry goes first: should dropping fail, the data is still there to be found again.
    if (!m_master->execute(Sql::Catalogue::deleteStatement(id)))
        return fail(m_master->lastError());
    if (!dropDatabase)
        return true;
    ConnectionSettings settings = loginOf(row);
    settings.database = QStringLiteral("master");
    std::unique_ptr<DatabaseConnection> server = DatabaseConnection::create(m_configuration);
    if (!server->open(settings) || !server->dropDatabase(row.fieldByName(QStringLiteral("FDataBase")).toString()))
        return fail(QStringLiteral("账套已从目录中删除，但数据库未能删除：") + server->lastError());
    return true;
}

} // namespace Tarvo::Database
