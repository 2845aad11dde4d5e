// The sqlserver engine's route run for real: Qt's ODBC driver through the unixODBC driver
// manager. No SQL Server is at hand, so the statements go to Debian's SQLite ODBC driver (same
// driver manager, same Qt driver, same connection code); FreeTDS itself is reached to show what
// an unreachable server reports.
#include "AccountSetFixture.h"
#include "ResultVerify.h"

#include "EmbeddedConnection.h"
#include "OdbcConnection.h"
#include "ZQException.h"

#include <QSettings>
#include <QSqlDatabase>

using Tarvo::DataSet;
using Tarvo::ZQException;

using namespace Tarvo::Database;

class tst_OdbcRoute : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void statementsTravelThroughOdbc();
    void sessionStatementRunsOnEveryConnection();
    void dateLiteralsOfEachEngine();
    void directDataAccessOnOdbc();
    void unreachableServer();
    void missingDriver();

private:
    bool driverRegistered(const QString &name) const;
};

bool tst_OdbcRoute::driverRegistered(const QString &name) const
{
    QSettings drivers(QStringLiteral("/etc/odbcinst.ini"), QSettings::IniFormat);
    return drivers.childGroups().contains(name);
}

void tst_OdbcRoute::initTestCase()
{
    QVERIFY2(QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC")), "Qt's ODBC driver is not installed");
    QVERIFY2(driverRegistered(QStringLiteral("SQLite3")), "libsqliteodbc is not registered with unixODBC");
    QVERIFY2(driverRegistered(QStringLiteral("FreeTDS")), "tdsodbc is not registered with unixODBC");
}

void tst_OdbcRoute::statementsTravelThroughOdbc()
{
    QTemporaryDir folder;
    OdbcConnection connection(QStringLiteral("SQLite3"), QString());
    ConnectionSettings settings;
    settings.host = QStringLiteral("(local)");
    settings.user = QStringLiteral("sa");
    settings.database = folder.filePath(QStringLiteral("route.db"));
    QVERIFY_RESULT(connection.open(settings));

    QVERIFY_RESULT(connection.execute(QStringLiteral("CREATE TABLE T_SYS_Menu (FBillID int, FAcctType int, FUserTitleName varchar(80))")));
    QVERIFY_RESULT(connection.execute(QStringLiteral("INSERT INTO T_SYS_Menu VALUES (1001, 0, '销售订单')")));
    QVERIFY_RESULT(connection.execute(QStringLiteral("INSERT INTO T_SYS_Menu VALUES (1002, 0, NULL)")));

    DataSet rows;
    QVERIFY_ASSIGN(rows, connection.query(QStringLiteral("SELECT FBillID, FUserTitleName FROM T_SYS_Menu ORDER BY FBillID")));
    QCOMPARE(rows.rowCount(), 2);
    QCOMPARE(rows.columns(), QStringList({QStringLiteral("FBillID"), QStringLiteral("FUserTitleName")}));
    QCOMPARE(rows.value(0, 1).toString(), QStringLiteral("销售订单"));
    QVERIFY(rows.value(1, 1).isNull());

    QVariant value;
    QVERIFY_ASSIGN(value, connection.scalar(QStringLiteral("SELECT FUserTitleName FROM T_SYS_Menu WHERE FBillID = 5")));
    QVERIFY(value.isNull());

    // A text far longer than one read of the driver holds comes back whole.
    QString longText;
    for (int i = 0; i < 4000; ++i)
        longText += QStringLiteral("第%1行，").arg(i);
    QVERIFY_RESULT(connection.execute(QStringLiteral("INSERT INTO T_SYS_Menu VALUES (1003, 0, '%1')").arg(longText)));
    QVERIFY_ASSIGN(value, connection.scalar(QStringLiteral("SELECT FUserTitleName FROM T_SYS_Menu WHERE FBillID = 1003")));
    QCOMPARE(value.toString(), longText);

    const auto failed = connection.execute(QStringLiteral("INSERT INTO T_Missing VALUES (1)"));
    QVERIFY(!failed);
    QVERIFY2(failed.error().contains(QStringLiteral("T_Missing"), Qt::CaseInsensitive), qPrintable(failed.error()));
}

void tst_OdbcRoute::sessionStatementRunsOnEveryConnection()
{
    QTemporaryDir folder;
    ConnectionSettings settings;
    settings.database = folder.filePath(QStringLiteral("session.db"));
    {
        OdbcConnection connection(QStringLiteral("SQLite3"), QString());
        QVERIFY_RESULT(connection.open(settings));
        QVERIFY_RESULT(connection.execute(QStringLiteral("CREATE TABLE opened (n int)")));
    }
    for (int i = 0; i < 2; ++i) {
        OdbcConnection connection(QStringLiteral("SQLite3"), QStringLiteral("INSERT INTO opened VALUES (1)"));
        QVERIFY_RESULT(connection.open(settings));
    }
    OdbcConnection reader(QStringLiteral("SQLite3"), QString());
    QVERIFY_RESULT(reader.open(settings));
    QVariant count;
    QVERIFY_ASSIGN(count, reader.scalar(QStringLiteral("SELECT COUNT(*) FROM opened")));
    QCOMPARE(count.toInt(), 2);

    // A session statement the server refuses leaves the connection closed, with the reason.
    OdbcConnection refused(QStringLiteral("SQLite3"), QStringLiteral("SET DATEFORMAT ymd"));
    const auto failed = refused.open(settings);
    QVERIFY(!failed);
    QVERIFY(!refused.isOpen());
    QVERIFY(!failed.error().isEmpty());
}

void tst_OdbcRoute::dateLiteralsOfEachEngine()
{
    // SQL Server reads 'yyyy-MM-dd' as year-day-month for datetime under day-first languages,
    // whatever SET DATEFORMAT said in a statement that has ended; 'yyyyMMdd' it reads one way.
    const QDate cutoff(2026, 3, 8);
    QCOMPARE(OdbcConnection(QStringLiteral("FreeTDS"), QStringLiteral("SET DATEFORMAT ymd")).dateLiteral(cutoff),
             QStringLiteral("'20260308'"));
    // The embedded engine compares ISO text.
    QTemporaryDir folder;
    QCOMPARE(EmbeddedConnection(folder.path()).dateLiteral(cutoff), QStringLiteral("'2026-03-08'"));

    // The data-access layer gives its engine's form, connected or not.
    AccountSetFixture fixture;
    QCOMPARE(Global().GetDBAccess()->dateLiteral(cutoff), QStringLiteral("'2026-03-08'"));
    {
        QSettings ini(fixture.appPath() + QStringLiteral("Tarvo.ini"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Engine/Type"), QStringLiteral("sqlserver"));
    }
    QCOMPARE(Global().GetDBAccess()->dateLiteral(cutoff), QStringLiteral("'20260308'"));
}

void tst_OdbcRoute::directDataAccessOnOdbc()
{
    AccountSetFixture fixture;
    {
        QSettings ini(fixture.appPath() + QStringLiteral("Tarvo.ini"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Engine/Type"), QStringLiteral("sqlserver"));
        ini.setValue(QStringLiteral("Engine/OdbcDriver"), QStringLiteral("SQLite3"));
        ini.setValue(QStringLiteral("Engine/OdbcSessionStatement"), QStringLiteral("PRAGMA foreign_keys=ON"));
    }
    auto access = fixture.connect(fixture.appPath() + QStringLiteral("odbc.db"));
    QVERIFY(access->GetConnected());
    const auto executed = access->ExecuteBatch({QStringLiteral("CREATE TABLE T_SYS_Log (FUserID int, FLog varchar(80))"),
                                                QStringLiteral("INSERT INTO T_SYS_Log VALUES (7, '用户【O''Brien】登录系统')")});
    QVERIFY2(executed, qPrintable(Tarvo::errorOf(executed)));
    QCOMPARE(access->GetValue(QStringLiteral("SELECT FLog FROM t_sys_log")).toString(),
             QStringLiteral("用户【O'Brien】登录系统"));
    QVERIFY_THROWS_EXCEPTION(ZQException, access->GetValue(QStringLiteral("SELECT * FROM T_Missing")));
}

void tst_OdbcRoute::unreachableServer()
{
    // FreeTDS towards a loopback port where nothing listens.
    OdbcConnection connection(QStringLiteral("FreeTDS"), QStringLiteral("SET DATEFORMAT ymd"));
    ConnectionSettings settings;
    settings.host = QStringLiteral("127.0.0.1,1");
    settings.user = QStringLiteral("sa");
    settings.password = QStringLiteral("Secret#1");
    settings.database = QStringLiteral("sales");
    const auto failed = connection.open(settings);
    QVERIFY(!failed);
    QVERIFY(!connection.isOpen());
    QVERIFY2(failed.error().contains(QStringLiteral("127.0.0.1,1")), qPrintable(failed.error()));
    QVERIFY(!failed.error().contains(QStringLiteral("Secret#1")));
}

void tst_OdbcRoute::missingDriver()
{
    OdbcConnection connection(QStringLiteral("No Such Driver"), QString());
    const auto failed = connection.open({});
    QVERIFY(!failed);
    QVERIFY(!failed.error().isEmpty());
}

QTEST_GUILESS_MAIN(tst_OdbcRoute)
#include "tst_odbcroute.moc"
