// The embedded engine's connections and the direct data-access layer: what opens, what does not,
// and what each failure tells the user.
#include "AccountSetFixture.h"
#include "ResultVerify.h"

#include "ConnectionSettings.h"
#include "EmbeddedConnection.h"
#include "OdbcConnection.h"
#include "Utils.h"
#include "ZQException.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

using Tarvo::DataSet;
using Tarvo::ZQException;

using namespace Tarvo::Database;

class tst_DatabaseConnection : public QObject
{
    Q_OBJECT

private slots:
    void settingsString_data();
    void settingsString();
    void oleDbString();
    void settingsStringWriters();
    void odbcConnectionString_data();
    void odbcConnectionString();
    void masterIsCreatedOthersAreNot();
    void refusedHostsAndNames_data();
    void refusedHostsAndNames();
    void statementsRunInOrder();
    void dataAccessFailures();
    void executeBatchStopsAtFirstFailure();
};

void tst_DatabaseConnection::settingsString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected"); // host, user, password, database
    QTest::addColumn<bool>("winNT");
    QTest::newRow("account set") << "User=sa;PassWord=p1;Host=db1;IsWinNT=False;DataBase=sales"
                                 << QStringList{"db1", "sa", "p1", "sales"} << false;
    QTest::newRow("defaults") << "DataBase=master;PassWord=;Host=(local);User=sa"
                              << QStringList{"(local)", "sa", "", "master"} << false;
    QTest::newRow("no database") << "User=u;PassWord= x ;Host=h;IsWinNT=true"
                                 << QStringList{"h", "u", " x ", ""} << true;
    QTest::newRow("value cut at =") << "User=a=b;IsWinNT=1" << QStringList{"", "a", "", ""} << true;
    QTest::newRow("last wins") << "User=a;User=b" << QStringList{"", "b", "", ""} << false;
}

void tst_DatabaseConnection::settingsString()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QFETCH(bool, winNT);
    const ConnectionSettings settings = ConnectionSettings::fromSettingsString(text);
    QCOMPARE(QStringList({settings.host, settings.user, settings.password, settings.database}), expected);
    QCOMPARE(settings.isWinNT, winNT);
}

void tst_DatabaseConnection::oleDbString()
{
    ConnectionSettings login;
    login.host = QStringLiteral("srv\\INST");
    login.user = QStringLiteral("sa");
    login.password = QStringLiteral(" p;w=d ");
    login.database = QStringLiteral("sales");
    login.isWinNT = true;
    QCOMPARE(login.toMasterOleDbString(),
             QStringLiteral("Provider=SQLOLEDB.1;Password= p;w=d ;Persist Security Info=True;User ID=sa;"
                            "Initial Catalog=master;Data Source=srv\\INST"));
    // The connection opens from the value: the password arrives whole, ";" and "=" included.
    const ConnectionSettings master = login.master();
    QCOMPARE(master.password, QStringLiteral(" p;w=d "));
    QCOMPARE(master.database, QStringLiteral("master"));
    QCOMPARE(master.host, login.host);
    QVERIFY(!master.isWinNT);
    QVERIFY(!master.describe().contains(QStringLiteral("p;w")));

    login.password = QStringLiteral("   ");
    QCOMPARE(login.toMasterOleDbString(),
             QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=False;User ID=sa;"
                            "Initial Catalog=master;Data Source=srv\\INST"));
    QCOMPARE(login.master().password, QString()); // blanks only count as no password
}

void tst_DatabaseConnection::settingsStringWriters()
{
    ConnectionSettings login;
    login.host = QStringLiteral("db1");
    login.user = QStringLiteral("sa");
    login.password = QStringLiteral("p1");
    login.database = QStringLiteral("sales");
    QCOMPARE(login.toSettingsString(), QStringLiteral("User=sa;PassWord=p1;Host=db1;IsWinNT=False;DataBase=sales"));
    QCOMPARE(login.toServerSettingsString(), QStringLiteral("User=sa;PassWord=p1;Host=db1;IsWinNT=False"));
    QCOMPARE(ConnectionSettings::fromSettingsString(login.toSettingsString()), login);
    QCOMPARE(ConnectionSettings::defaultSettingsString(), QStringLiteral("DataBase=master;PassWord=;Host=(local);User=sa"));
    QCOMPARE(ConnectionSettings::fromSettingsString(ConnectionSettings::defaultSettingsString()),
             ConnectionSettings::defaults());

    // Read on top of earlier values: keys the text lacks keep theirs.
    const ConnectionSettings reread = ConnectionSettings::fromSettingsString(login.toServerSettingsString(),
                                                                             ConnectionSettings::defaults());
    QCOMPARE(reread.database, QStringLiteral("master"));
    QCOMPARE(reread.host, QStringLiteral("db1"));
}

void tst_DatabaseConnection::odbcConnectionString_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expected");
    QTest::newRow("local") << "FreeTDS" << "(local)" << "pw"
                           << "DRIVER={FreeTDS};SERVER=localhost;DATABASE=sales;UID=sa;PWD=pw;TDS_Version=7.4;ClientCharset=UTF-8";
    QTest::newRow("instance") << "FreeTDS" << "db1\\SQL2019" << ""
                              << "DRIVER={FreeTDS};SERVER=db1\\SQL2019;DATABASE=sales;UID=sa;PWD=;TDS_Version=7.4;ClientCharset=UTF-8";
    QTest::newRow("port") << "FreeTDS" << "10.0.0.5,1533" << "x"
                          << "DRIVER={FreeTDS};SERVER=10.0.0.5;PORT=1533;DATABASE=sales;UID=sa;PWD=x;TDS_Version=7.4;ClientCharset=UTF-8";
    QTest::newRow("password cannot add attributes") << "FreeTDS" << "h" << "a;DATABASE=master}"
                              << "DRIVER={FreeTDS};SERVER=h;DATABASE=sales;UID=sa;PWD={a;DATABASE=master}}};TDS_Version=7.4;ClientCharset=UTF-8";
    // Microsoft's drivers on Windows take the server name as the site writes it and know no
    // FreeTDS keys.
    QTest::newRow("Windows, local") << "SQL Server" << "(local)" << "pw"
                                    << "DRIVER={SQL Server};SERVER={(local)};DATABASE=sales;UID=sa;PWD=pw";
    QTest::newRow("Windows, port") << "ODBC Driver 17 for SQL Server" << "10.0.0.5,1533" << "x"
                                   << "DRIVER={ODBC Driver 17 for SQL Server};SERVER={10.0.0.5,1533};DATABASE=sales;UID=sa;PWD=x";
    QTest::newRow("Windows, instance") << "SQL Server" << "db1\\SQL2019" << ""
                                       << "DRIVER={SQL Server};SERVER=db1\\SQL2019;DATABASE=sales;UID=sa;PWD=";
    QTest::newRow("Windows, password cannot add attributes") << "SQL Server" << "h" << "a;SERVER=x}"
                                       << "DRIVER={SQL Server};SERVER=h;DATABASE=sales;UID=sa;PWD={a;SERVER=x}}}";
}

void tst_DatabaseConnection::odbcConnectionString()
{
    QFETCH(QString, driver);
    QFETCH(QString, host);
    QFETCH(QString, password);
    QFETCH(QString, expected);
    ConnectionSettings settings;
    settings.host = host;
    settings.user = QStringLiteral("sa");
    settings.password = password;
    settings.database = QStringLiteral("sales");
    QCOMPARE(OdbcConnection::connectionString(driver, settings), expected);
}

void tst_DatabaseConnection::masterIsCreatedOthersAreNot()
{
    QTemporaryDir folder;
    const QString data = folder.filePath(QStringLiteral("Data"));
    EmbeddedConnection connection(data);

    ConnectionSettings settings;
    settings.host = QStringLiteral("(local)");
    settings.database = QStringLiteral("sales");
    const auto failed = connection.open(settings);
    QVERIFY(!failed);
    QVERIFY2(failed.error().contains(QStringLiteral("sales")), qPrintable(failed.error()));
    QVERIFY(!QFile::exists(data + QStringLiteral("/sales.db")));
    QVERIFY(!connection.isOpen());

    settings.database = QStringLiteral("master");
    QVERIFY_RESULT(connection.open(settings));
    QVERIFY(QFile::exists(data + QStringLiteral("/master.db")));

    settings.database = QStringLiteral("sales");
    QVERIFY_RESULT(connection.open(settings, DatabaseConnection::OpenMode::CreateIfMissing));
    QVERIFY(QFile::exists(data + QStringLiteral("/sales.db")));
}

void tst_DatabaseConnection::refusedHostsAndNames_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("mentions");
    QTest::newRow("remote server") << "db.example" << "master" << "db.example";
    QTest::newRow("path in name") << "(local)" << "../escape" << "../escape";
    QTest::newRow("separator") << "(local)" << "a/b" << "a/b";
    QTest::newRow("hidden file") << "." << ".hidden" << ".hidden";
    QTest::newRow("blanks around") << "localhost" << " sales" << " sales";
}

void tst_DatabaseConnection::refusedHostsAndNames()
{
    QFETCH(QString, host);
    QFETCH(QString, database);
    QFETCH(QString, mentions);
    QTemporaryDir folder;
    EmbeddedConnection connection(folder.filePath(QStringLiteral("Data")));
    ConnectionSettings settings;
    settings.host = host;
    settings.database = database;
    const auto failed = connection.open(settings, DatabaseConnection::OpenMode::CreateIfMissing);
    QVERIFY(!failed);
    QVERIFY2(failed.error().contains(mentions), qPrintable(failed.error()));
    // Nothing was made anywhere, inside the data folder or beside it.
    QDirIterator files(folder.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    QVERIFY2(!files.hasNext(), qPrintable(files.hasNext() ? files.next() : QString()));
}

void tst_DatabaseConnection::statementsRunInOrder()
{
    QTemporaryDir folder;
    EmbeddedConnection connection(folder.path());
    QVERIFY_RESULT(connection.open({}));
    // SQLite prepares one statement at a time; every one of them must run.
    QVERIFY_RESULT(connection.execute(QStringLiteral("CREATE TABLE t (a int); INSERT INTO t VALUES (1);\n"
                                               "INSERT INTO t VALUES (';'); -- trailing comment")));
    DataSet rows;
    QVERIFY_ASSIGN(rows, connection.query(QStringLiteral("INSERT INTO t VALUES (3); SELECT COUNT(*) AS n FROM t")));
    QCOMPARE(rows.columns(), QStringList{QStringLiteral("n")});
    QCOMPARE(rows.value(0, 0).toInt(), 3);
    QVariant value;
    QVERIFY_ASSIGN(value, connection.scalar(QStringLiteral("SELECT a FROM t WHERE a = 42")));
    QVERIFY(value.isNull());
}

void tst_DatabaseConnection::dataAccessFailures()
{
    AccountSetFixture fixture;
    QString reason;
    auto access = fixture.connect(QStringLiteral("nowhere"), &reason);
    QVERIFY(!access->GetConnected());
    QVERIFY2(reason.contains(QStringLiteral("nowhere")), qPrintable(reason));
    QVERIFY(!QFile::exists(fixture.dataFolder() + QStringLiteral("/nowhere.db")));
    QVERIFY_THROWS_EXCEPTION(ZQException, access->GetValue(QStringLiteral("SELECT 1")));
    QVERIFY(!access->ExecuteBatch({QStringLiteral("SELECT 1")}));

    QString error;
    QVERIFY2(fixture.createSales(&error), qPrintable(error));
    access = fixture.connect();
    QVERIFY(access->GetConnected());
    try {
        DataSet rows;
        access->OpenDataSet(rows, QStringLiteral("SELECT * FROM T_NoSuchTable"));
        QFAIL("a missing table must raise");
    } catch (const ZQException &e) {
        QVERIFY2(e.message().contains(QStringLiteral("T_NoSuchTable"), Qt::CaseInsensitive), qPrintable(e.message()));
    }
    QVERIFY(ZQVarIsNull(access->GetValue(QStringLiteral("SELECT FName FROM T_SYS_User WHERE FUserID = -1"))));
    QVERIFY(access->GetDateTime().isValid());
    access->SetConnected(false);
    QVERIFY(!access->GetConnected());
}

void tst_DatabaseConnection::executeBatchStopsAtFirstFailure()
{
    AccountSetFixture fixture;
    QString error;
    QVERIFY2(fixture.createSales(&error), qPrintable(error));
    auto access = fixture.connect();
    const auto executed = access->ExecuteBatch({QStringLiteral("INSERT INTO T_SYS_Menu VALUES (1, 0, 'a')"),
                                                QStringLiteral("INSERT INTO T_Missing VALUES (1)"),
                                                QStringLiteral("INSERT INTO T_SYS_Menu VALUES (2, 0, 'b')")});
    QVERIFY(!executed);
    QVERIFY2(executed.error().contains(QStringLiteral("T_Missing"), Qt::CaseInsensitive), qPrintable(Tarvo::errorOf(executed)));
    QCOMPARE(access->GetValue(QStringLiteral("SELECT COUNT(*) FROM T_SYS_Menu")).toInt(), 1);
}

QTEST_GUILESS_MAIN(tst_DatabaseConnection)
#include "tst_databaseconnection.moc"
