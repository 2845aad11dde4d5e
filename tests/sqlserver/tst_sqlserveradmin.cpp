// Account sets made, renamed and removed on a real T-SQL server by AccountSetAdmin, and the
// messages for a server that refuses the login or is not there. Skips without
// TARVO_TEST_SQLSERVER.
#include "ResultVerify.h"
#include "ServerInstallation.h"
#include "TestServer.h"

#include "AccountSetAdmin.h"
#include "CatalogueEntry.h"
#include "DBAccess.h"
#include "OdbcConnection.h"
#include "PasswordEncoding.h"
#include "ServerStatements.h"
#include "ShellStatements.h"
#include "StringCodec.h"
#include "ZQConfiguration.h"

#include <QElapsedTimer>

using namespace Tarvo;
using Tarvo::DataSet;
using Tarvo::Database::AccountSetAdmin;
using Tarvo::Database::ConnectionSettings;

namespace {
const QString kWrongPassword = QStringLiteral("Wrong;Pass'1");
}

class tst_SqlServerAdmin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void createRenameRemove();
    void databaseNameStaysOneName();
    void ownLoginOwnsOnlyItsDatabase();
    void connectionFailures_data();
    void connectionFailures();

private:
    bool databaseExists(const QString &name);
    // The catalogue row of the account set named `name`; empty when there is none.
    DataSet catalogueRow(const QString &name);
    QString newDatabase();

    TestServer m_server;
    std::unique_ptr<ServerInstallation> m_installation;
    QStringList m_madeNames;
    QStringList m_madeDatabases;
    QStringList m_madeLogins;
};

void tst_SqlServerAdmin::initTestCase()
{
    TARVO_REQUIRE_SQLSERVER(m_server);
    m_installation = std::make_unique<ServerInstallation>(m_server);
}

void tst_SqlServerAdmin::cleanup()
{
    if (!m_installation)
        return;
    // Whatever a failed test left behind.
    QString error;
    for (const QString &name : std::as_const(m_madeNames))
        m_installation->removeAccountSet(name, &error);
    Database::OdbcConnection server(Global().GetConfiguration());
    if (server.open(m_server.settings())) {
        for (const QString &database : std::as_const(m_madeDatabases)) {
            if (server.databaseExists(database).value_or(false))
                server.dropDatabase(database);
        }
        for (const QString &login : std::as_const(m_madeLogins))
            server.execute(Sql::Server::dropLoginStatement(login));
    }
    m_madeNames.clear();
    m_madeDatabases.clear();
    m_madeLogins.clear();
}

void tst_SqlServerAdmin::cleanupTestCase()
{
    m_installation.reset();
}

QString tst_SqlServerAdmin::newDatabase()
{
    const QString name = TestServer::uniqueName(QStringLiteral("tarvo_admin"));
    m_madeDatabases << name;
    return name;
}

bool tst_SqlServerAdmin::databaseExists(const QString &name)
{
    Database::OdbcConnection server(Global().GetConfiguration());
    const Tarvo::Result<> opened = server.open(m_server.settings());
    const Tarvo::Result<bool> exists
        = opened ? server.databaseExists(name) : std::unexpected(opened.error());
    if (!exists)
        qWarning().noquote() << exists.error();
    return exists.value_or(false);
}

DataSet tst_SqlServerAdmin::catalogueRow(const QString &name)
{
    AccountSetAdmin admin(Global().GetConfiguration(), m_server.settings());
    const Tarvo::Result<DataSet> listed = admin.listAccountSets();
    if (!listed)
        qWarning().noquote() << listed.error();
    const DataSet rows = listed.value_or(DataSet());
    DataSet row;
    row.setColumns(rows.columns());
    for (int i = 0; i < rows.rowCount(); ++i) {
        if (rows.value(i, rows.columnIndex(QStringLiteral("FName"))).toString() == name)
            row.appendRow(rows.row(i));
    }
    return row;
}

void tst_SqlServerAdmin::createRenameRemove()
{
    const QString database = newDatabase();
    const QString name = QStringLiteral("华东销售") + database.right(8);
    const QString renamed = QStringLiteral("华东分公司") + database.right(8);
    m_madeNames << name << renamed;
    QString error;
    QVERIFY2(m_installation->createAccountSet(name, database, &error), qPrintable(error));

    // The catalogue row in master, with the login encoded, and the database with its tables.
    DataSet row = catalogueRow(name);
    QCOMPARE(row.rowCount(), 1);
    QCOMPARE(row.fieldByName(QStringLiteral("FDataBase")).toString(), database);
    QCOMPARE(row.fieldByName(QStringLiteral("FHost")).toString(), m_server.host());
    QCOMPARE(row.fieldByName(QStringLiteral("FUser")).toString(), m_server.login());
    QCOMPARE(DecodeString(row.fieldByName(QStringLiteral("FPassWord")).toString()),
             m_server.password());
    QVERIFY(row.fieldByName(QStringLiteral("FPassWord")).toString() != m_server.password());
    QVERIFY(databaseExists(database));
    const int id = row.fieldByName(QStringLiteral("FId")).toInt();
    {
        auto access = Global().GetDBAccess();
        if (!access) {
            Global().Load(Global().GetAppPath() + QStringLiteral("ZQDB.BPL"));
            access = Global().GetDBAccess();
        }
        access->SetConnectionString(m_server.settingsString(database));
        const auto connected = access->SetConnected(true);
        QVERIFY2(connected && access->GetConnected(), qPrintable(Tarvo::errorOf(connected)));
        DataSet user;
        access->OpenDataSet(
            user, Sql::userQuery(QStringLiteral("0001"), EncodeString(QStringLiteral("admin"))));
        QCOMPARE(user.rowCount(), 1);
        QCOMPARE(user.fieldByName(QStringLiteral("FPrimarygroupName")).toString(),
                 QStringLiteral("系统管理员组"));
        QCOMPARE(access->GetValue(Sql::versionQuery()).toString(),
                 Global().GetConfiguration().GetVersion());
        access->SetConnected(false);
    }

    // Neither the name nor the database can be had twice.
    AccountSetAdmin admin(Global().GetConfiguration(), m_server.settings());
    Database::NewAccountSet again;
    again.name = name;
    again.database = newDatabase();
    again.server = m_server.settings();
    const auto failed = admin.createAccountSet(again);
    QVERIFY(!failed);
    QCOMPARE(failed.error(), QStringLiteral("账套“%1”已存在。").arg(name));
    QVERIFY(!databaseExists(again.database));
    again.name = name + QStringLiteral("2");
    m_madeNames << again.name;
    again.database = database;
    const auto sameDatabase = admin.createAccountSet(again);
    QVERIFY(!sameDatabase);
    QVERIFY2(sameDatabase.error().contains(database), qPrintable(sameDatabase.error()));

    QVERIFY_RESULT(admin.renameAccountSet(id, renamed));
    QCOMPARE(catalogueRow(name).rowCount(), 0);
    QCOMPARE(catalogueRow(renamed).fieldByName(QStringLiteral("FId")).toInt(), id);

    QVERIFY_RESULT(admin.removeAccountSet(id, true));
    QCOMPARE(catalogueRow(renamed).rowCount(), 0);
    QVERIFY(!databaseExists(database));
}

void tst_SqlServerAdmin::databaseNameStaysOneName()
{
    // A database name that would close the bracket and add a statement of its own, within the
    // 50 characters the catalogue holds.
    // Short enough that the whole name stays within them whatever the process id.
    const QString database = QStringLiteral("ti") + TestServer::uniqueName(QString()).right(14);
    const QString injected = database + QStringLiteral("x");
    m_madeDatabases << injected;
    const QString name = QStringLiteral("怪名") + database.right(8);
    m_madeNames << name;
    AccountSetAdmin admin(Global().GetConfiguration(), m_server.settings());
    Database::NewAccountSet set;
    set.name = name;
    set.database = database + QStringLiteral("]CREATE DATABASE[") + injected;
    QVERIFY(set.database.size() <= 50);
    set.server = m_server.settings();
    set.adminPassword = QStringLiteral("admin");
    m_madeDatabases << set.database;
    const Tarvo::Result<> made = admin.createAccountSet(set);
    QVERIFY(!databaseExists(injected));
    // The server may refuse such a name; then nothing of it stays behind.
    QCOMPARE(databaseExists(set.database), made.has_value());
    QCOMPARE(catalogueRow(name).rowCount(), made ? 1 : 0);
    if (!made)
        QVERIFY2(!made.error().isEmpty(), "a refusal needs its reason");
}

void tst_SqlServerAdmin::ownLoginOwnsOnlyItsDatabase()
{
    const QString database = newDatabase();
    const QString other = newDatabase();
    const QString name = QStringLiteral("自有登录") + database.right(8);
    const QString login = QStringLiteral("tl_") + database.right(16);
    m_madeNames << name;
    m_madeLogins << login;
    AccountSetAdmin admin(Global().GetConfiguration(), m_server.settings());
    Database::NewAccountSet set;
    set.name = name;
    set.database = database;
    set.server = m_server.settings();
    set.adminPassword = QStringLiteral("admin");
    set.ownLogin = login;
    const Tarvo::Result<> made = admin.createAccountSet(set);
    QVERIFY2(made, made ? "" : qPrintable(made.error()));
    Database::OdbcConnection server(Global().GetConfiguration());
    QVERIFY(server.open(m_server.settings()));
    QVERIFY(server.createDatabase(other));

    // The catalogue keeps the account set's own login, and that login reaches its database...
    const DataSet row = catalogueRow(name);
    QCOMPARE(row.fieldByName(QStringLiteral("FUser")).toString(), login);
    ConnectionSettings own
        = Database::CatalogueEntry::fromRow(row, StringCodec(Global().GetConfiguration().siteKey()))
              .login;
    QCOMPARE(own.user, login);
    QVERIFY(own.password != m_server.settings().password);
    Database::OdbcConnection mine(Global().GetConfiguration());
    const Tarvo::Result<> opened = mine.open(own);
    QVERIFY2(opened, opened ? "" : qPrintable(opened.error()));
    QVERIFY(mine.execute(QStringLiteral("CREATE TABLE T_Own_Check (a int)")));
    QVERIFY(mine.scalar(Sql::versionQuery()));
    if (const auto sysadmin = mine.scalar(Sql::Server::isSysadminQuery()))
        QCOMPARE(sysadmin->toInt(), 0);
    // ...and no other.
    own.database = other;
    Database::OdbcConnection elsewhere(Global().GetConfiguration());
    QVERIFY(!elsewhere.open(own));
}

void tst_SqlServerAdmin::connectionFailures_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("serverThere");
    QTest::newRow("login refused") << QString() << true;
    QTest::newRow("no server on the port") << "127.0.0.1,1" << false;
}

void tst_SqlServerAdmin::connectionFailures()
{
    QFETCH(QString, host);
    QFETCH(bool, serverThere);
    ConnectionSettings settings = m_server.settings(QStringLiteral("master"));
    if (!host.isEmpty())
        settings.host = host;
    settings.password = kWrongPassword;

    QElapsedTimer timer;
    timer.start();
    Database::OdbcConnection connection(Global().GetConfiguration());
    const auto failed = connection.open(settings);
    QVERIFY(!failed);
    QVERIFY(!connection.isOpen());
    const QString message = failed.error();
    qInfo().noquote() << "message:" << message << "after" << timer.elapsed() << "ms";
    QVERIFY2(
        message.contains(QStringLiteral("无法连接服务器“%1”上的数据库“master”").arg(settings.host)),
        qPrintable(message));
    QVERIFY2(!message.contains(kWrongPassword) && !message.contains(QStringLiteral("Pass'1")),
             qPrintable(message));
    QVERIFY2(!message.contains(QStringLiteral("PWD"), Qt::CaseInsensitive), qPrintable(message));
    // The driver's reason follows the context and tells the two cases apart.
    const QString reason = message.section(QStringLiteral("："), 1);
    QVERIFY2(!reason.trimmed().isEmpty(), qPrintable(message));
    if (serverThere)
        QVERIFY2(reason.contains(QLatin1String("login"), Qt::CaseInsensitive)
                     || reason.contains(QLatin1String("password"), Qt::CaseInsensitive),
                 qPrintable(message));

    // The same through the data-access layer and the administration code.
    Global().Load(Global().GetAppPath() + QStringLiteral("ZQDB.BPL"));
    auto access = Global().GetDBAccess();
    access->SetConnected(false);
    access->SetConnectionString(
        QStringLiteral("User=%1;PassWord=%2;Host=%3;IsWinNT=False;DataBase=master")
            .arg(settings.user, QStringLiteral("Wrong#Pass1"), settings.host));
    const auto refused = access->SetConnected(true);
    QVERIFY(!refused);
    QVERIFY(!access->GetConnected());
    QVERIFY2(!refused.error().isEmpty() && !refused.error().contains(QStringLiteral("Wrong#Pass1")),
             qPrintable(refused.error()));

    AccountSetAdmin admin(Global().GetConfiguration(), settings);
    const auto unlisted = admin.listAccountSets();
    QVERIFY(!unlisted);
    QVERIFY2(!unlisted.error().isEmpty() && !unlisted.error().contains(QStringLiteral("Pass'1")),
             qPrintable(unlisted.error()));
}

QTEST_GUILESS_MAIN(tst_SqlServerAdmin)
#include "tst_sqlserveradmin.moc"
