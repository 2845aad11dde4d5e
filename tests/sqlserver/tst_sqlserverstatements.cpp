// Every statement of the shell run verbatim on a real T-SQL server through the real data-access
// layer ("ZQDB.BPL" on the sqlserver engine), and its effect checked; with the server's
// statement log, also how each statement travelled. Skips without TARVO_TEST_SQLSERVER.
#include "ServerInstallation.h"
#include "ResultVerify.h"
#include "StatementLog.h"
#include "TestServer.h"

#include "AccountSetSchema.h"
#include "DatabaseConnection.h"
#include "OdbcConnection.h"
#include "PasswordEncoding.h"
#include "PresenceStatements.h"
#include "ShellStatements.h"
#include "SqlLiteral.h"
#include "StringCodec.h"
#include "UserStatements.h"
#include "Utils.h"
#include "ZQException.h"

using Tarvo::DataSet;

using namespace Tarvo;

class tst_SqlServerStatements : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void sessionStatementIsAPlainBatch();
    void statementsTravelAsPlainBatches();
    void catalogueCreatedOnceInMaster();
    void versionQuery_data();
    void versionQuery();
    void userQueryFindsOnlyUsableRows_data();
    void userQueryFindsOnlyUsableRows();
    void userWithoutRelatedRowsHasNulls();
    void settingsQueriesReadTheirCategory();
    void logRowsKeepQuotesAndChineseText();
    void dateLiteralReadsOneWay_data();
    void dateLiteralReadsOneWay();
    void purgeKeepsTheCutoffDay();
    void billTitle_data();
    void billTitle();
    void chineseTextBothWays_data();
    void chineseTextBothWays();
    void longTextReadWhole();
    void failedTransactionLeavesWritesCommitted();
    void presenceTableMadeWrittenAndListed();

private:
    void exec(const QString &sql);
    QVariant value(const QString &sql);
    // The session (@@SPID) of the data-access layer's connection.
    qint64 session();
    // A new connection of the data-access layer.
    void reconnect();

    TestServer m_server;
    std::unique_ptr<ServerInstallation> m_installation;
    QString m_accountSet;
    QString m_database;
    std::shared_ptr<IDBAccess> m_db;
};

void tst_SqlServerStatements::initTestCase()
{
    TARVO_REQUIRE_SQLSERVER(m_server);
    m_installation = std::make_unique<ServerInstallation>(m_server);
    Global().Load(Global().GetAppPath() + QStringLiteral("ZQDB.BPL"));
    m_database = TestServer::uniqueName(QStringLiteral("tarvo_stmt"));
    m_accountSet = QStringLiteral("语句测试") + m_database.right(12);
    QString error;
    QVERIFY2(m_installation->createAccountSet(m_accountSet, m_database, &error), qPrintable(error));
    m_db = Global().GetDBAccess();
    reconnect();
}

void tst_SqlServerStatements::cleanupTestCase()
{
    if (!m_installation)
        return;
    m_db->SetConnected(false);
    m_db.reset();
    QString error;
    QVERIFY2(m_installation->removeAccountSet(m_accountSet, &error), qPrintable(error));
    m_installation.reset();
}

void tst_SqlServerStatements::reconnect()
{
    m_db->SetConnected(false);
    m_db->SetConnectionString(m_server.settingsString(m_database));
    const auto connected = m_db->SetConnected(true);
    QVERIFY2(connected && m_db->GetConnected(), qPrintable(Tarvo::errorOf(connected)));
}

void tst_SqlServerStatements::exec(const QString &sql)
{
    const auto executed = m_db->ExecuteBatch({sql});
    QVERIFY2(executed, qPrintable(Tarvo::errorOf(executed)));
}

QVariant tst_SqlServerStatements::value(const QString &sql)
{
    return m_db->GetValue(sql);
}

qint64 tst_SqlServerStatements::session()
{
    return value(QStringLiteral("SELECT @@SPID")).toLongLong();
}

void tst_SqlServerStatements::sessionStatementIsAPlainBatch()
{
    StatementLog log(m_server.logPath());
    if (!log.isAvailable())
        QSKIP("TARVO_TEST_SQLSERVER_LOG names no statement log: how statements travel cannot be seen");
    reconnect();
    const qint64 pid = session();
    const QList<StatementLog::Request> sent = log.requestsUntil(pid, QStringLiteral("SELECT @@SPID"));
    QVERIFY2(!sent.isEmpty(), "the session's statements did not reach the statement log");

    // A SET made inside a prepared statement ends with it; only a plain batch keeps the setting
    // for the statements that follow.
    const QString session = Global().GetConfiguration().odbcSessionStatement();
    QCOMPARE(session, QStringLiteral("SET DATEFORMAT ymd"));
    int asBatch = 0;
    for (const StatementLog::Request &request : sent) {
        QVERIFY2(request.kind != StatementLog::Request::PrepareExecute, qPrintable(StatementLog::describe(sent)));
        if (request.kind == StatementLog::Request::Batch && request.statement == session)
            ++asBatch;
    }
    QVERIFY2(asBatch == 1, qPrintable(StatementLog::describe(sent)));
}

void tst_SqlServerStatements::statementsTravelAsPlainBatches()
{
    StatementLog log(m_server.logPath());
    if (!log.isAvailable())
        QSKIP("TARVO_TEST_SQLSERVER_LOG names no statement log: how statements travel cannot be seen");
    const QStringList statements{
        Sql::versionQuery(),
        Sql::userQuery(QStringLiteral("0001"), EncodeString(QStringLiteral("admin"))),
        Sql::icSettingsQuery(),
        Sql::generalSettingsQuery(),
        Sql::logRowStatement(3, 0, QStringLiteral("PC01"), Sql::loginLogText(QStringLiteral("系统管理员"))),
        Sql::logClearDayQuery(),
        Sql::billTitleQuery(1001),
    };
    const qint64 pid = session();
    log.mark();
    DataSet rows;
    for (const QString &statement : statements) {
        if (statement.startsWith(QLatin1String("Insert")))
            exec(statement);
        else
            m_db->OpenDataSet(rows, statement);
    }
    const QString end = StatementLog::endStatement();
    QCOMPARE(value(end).toLongLong(), pid);

    // One round trip per statement: each its own plain batch, never prepared.
    QList<StatementLog::Request> sent = log.requestsUntil(pid, end, QStringLiteral("SELECT @@SPID"));
    QVERIFY2(!sent.isEmpty(), "the session's statements did not reach the statement log");
    sent.removeLast();
    QStringList batches;
    for (const StatementLog::Request &request : std::as_const(sent)) {
        QVERIFY2(request.kind == StatementLog::Request::Batch, qPrintable(StatementLog::describe(sent)));
        batches << request.statement;
    }
    QCOMPARE(batches, statements);
}

void tst_SqlServerStatements::catalogueCreatedOnceInMaster()
{
    // In one transaction that is rolled back: whatever catalogue the server's master holds is
    // there again afterwards, with its rows.
    Database::OdbcConnection master(Global().GetConfiguration());
    QVERIFY_RESULT(master.open(m_server.settings()));
    DataSet rows;
    QVERIFY_ASSIGN(rows, master.query(Sql::catalogueExistsQuery()));
    const bool existedBefore = !rows.isEmpty();

    QStringList created;
    QStringList columns;
    const QString rollBack = QStringLiteral("roll back");
    const Tarvo::Result<> committed = master.inTransaction([&]() -> Tarvo::Result<> {
        if (existedBefore) {
            if (const auto dropped = master.execute(QStringLiteral("DROP TABLE T_SYS_AccountList")); !dropped)
                return dropped;
        }
        // The login window's steps, twice: the second time the check finds the table.
        for (int pass = 1; pass <= 2; ++pass) {
            const Tarvo::Result<DataSet> found = master.query(Sql::catalogueExistsQuery());
            if (!found)
                return std::unexpected(found.error());
            if (found->isEmpty()) {
                if (const auto made = master.execute(Sql::catalogueCreateTable()); !made)
                    return made;
                created << QString::number(pass);
            }
        }
        const Tarvo::Result<DataSet> catalogue = master.query(Sql::catalogueListQuery());
        if (!catalogue)
            return std::unexpected(catalogue.error());
        columns = catalogue->columns();
        return Tarvo::failure(rollBack);
    });
    QCOMPARE(Tarvo::errorOf(committed), rollBack);
    QCOMPARE(created, QStringList{QStringLiteral("1")});
    QCOMPARE(columns, QStringList({"FId", "FNumber", "FName", "FCreateDateTime", "FBackupDateTime", "FIsWinNT",
                                   "FHost", "FDataBase", "FUser", "FPassWord", "FVersion"}));

    QVERIFY_ASSIGN(rows, master.query(Sql::catalogueExistsQuery()));
    QCOMPARE(!rows.isEmpty(), existedBefore);
    QVERIFY_ASSIGN(rows, master.query(Sql::catalogueListQuery()));
    QVERIFY2(rows.LocateCaseInsensitive(QStringLiteral("FName"), m_accountSet), "the catalogue lost its rows");
}

void tst_SqlServerStatements::versionQuery_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("no row") << "DELETE FROM T_SYS_ProFile WHERE FCategory = 'SYSTEM'" << QVariant();
    QTest::newRow("NULL") << "INSERT INTO T_SYS_ProFile VALUES ('SYSTEM', 'VERSION', NULL)"
                          << QVariant(QStringLiteral("1.0.0.1"));
    QTest::newRow("stored") << "INSERT INTO T_SYS_ProFile VALUES ('SYSTEM', 'VERSION', '1.0.0.2')"
                            << QVariant(QStringLiteral("1.0.0.2"));
    QTest::newRow("other category ignored") << "INSERT INTO T_SYS_ProFile VALUES ('OTHER', 'VERSION', '9.9')"
                                            << QVariant();
}

void tst_SqlServerStatements::versionQuery()
{
    QFETCH(QString, setup);
    QFETCH(QVariant, expected);
    exec(QStringLiteral("DELETE FROM T_SYS_ProFile WHERE FKey = 'VERSION'"));
    exec(setup);
    const QVariant version = value(Sql::versionQuery());
    if (expected.isNull())
        QVERIFY2(ZQVarIsNull(version), qPrintable(version.toString())); // the login reads this as "1.0.0.1"
    else
        QCOMPARE(version.toString(), expected.toString());
}

void tst_SqlServerStatements::userQueryFindsOnlyUsableRows_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("userId");
    QTest::newRow("administrator") << "0001" << "admin" << 3;
    QTest::newRow("wrong password") << "0001" << "Admin" << 0;
    QTest::newRow("number with blanks") << " 0001" << "admin" << 0;
    QTest::newRow("group row") << "Administrators" << "" << 0;
    QTest::newRow("deleted user") << "0009" << "pw" << 0;
    QTest::newRow("quotes in number and password") << "O'Neil" << "it's'" << 10;
    QTest::newRow("injection attempt") << "x' OR '1'='1" << "x' OR '1'='1" << 0;
}

void tst_SqlServerStatements::userQueryFindsOnlyUsableRows()
{
    QFETCH(QString, number);
    QFETCH(QString, password);
    QFETCH(int, userId);
    exec(QStringLiteral("DELETE FROM T_SYS_User WHERE FUserID IN (9, 10)"));
    exec(Sql::Users::insertStatement(9, QStringLiteral("0009"), QStringLiteral("离职"), 2, EncodeString(QStringLiteral("pw"))));
    exec(QStringLiteral("UPDATE T_SYS_User SET FDeleted = 1 WHERE FUserID = 9"));
    exec(Sql::Users::insertStatement(10, QStringLiteral("O'Neil"), QStringLiteral("O'Neil"), 2, EncodeString(QStringLiteral("it's'"))));

    DataSet rows;
    m_db->OpenDataSet(rows, Sql::userQuery(number, EncodeString(password)));
    QCOMPARE(rows.rowCount(), userId ? 1 : 0);
    if (userId)
        QCOMPARE(rows.fieldByName(QStringLiteral("FUserID")).toInt(), userId);
}

void tst_SqlServerStatements::userWithoutRelatedRowsHasNulls()
{
    exec(QStringLiteral("DELETE FROM T_SYS_User WHERE FUserID IN (20, 21)"));
    exec(QStringLiteral("DELETE FROM T_BI_Department WHERE FItemID = 5"));
    exec(QStringLiteral("DELETE FROM T_BI_SonCompany WHERE FItemID = 3"));
    exec(QStringLiteral("INSERT INTO T_BI_Department (FItemID, FNumber, FName) VALUES (5, 'D5', N'财务部')"));
    exec(QStringLiteral("INSERT INTO T_BI_SonCompany (FItemID, FNumber, FName) VALUES (3, 'S3', N'上海')"));
    exec(QStringLiteral("INSERT INTO T_SYS_User VALUES (20, '0020', N'张三', 5, 3, 1, 2, 0, %1)")
             .arg(Sql::quoted(EncodeString(QStringLiteral("p")))));
    exec(QStringLiteral("INSERT INTO T_SYS_User VALUES (21, '0021', N'李四', 99, 98, 0, 97, 0, %1)")
             .arg(Sql::quoted(EncodeString(QStringLiteral("p")))));

    DataSet rows;
    m_db->OpenDataSet(rows, Sql::userQuery(QStringLiteral("0020"), EncodeString(QStringLiteral("p"))));
    QCOMPARE(rows.rowCount(), 1);
    QCOMPARE(rows.columns(), QStringList({"FUserID", "FNumber", "FName", "FDeptID", "FSonID", "FOwnBillOnly",
                                          "FSonNumber", "FPrimarygroup", "FPrimarygroupName", "FDeptName"}));
    QCOMPARE(rows.fieldByName(QStringLiteral("FUserID")).toInt(), 20);
    QCOMPARE(rows.fieldByName(QStringLiteral("FName")).toString(), QStringLiteral("张三"));
    QCOMPARE(rows.fieldByName(QStringLiteral("FDeptName")).toString(), QStringLiteral("财务部"));
    QCOMPARE(rows.fieldByName(QStringLiteral("FSonNumber")).toString(), QStringLiteral("S3"));
    QCOMPARE(rows.fieldByName(QStringLiteral("FPrimarygroupName")).toString(), QStringLiteral("普通用户组"));
    QCOMPARE(rows.fieldByName(QStringLiteral("FOwnBillOnly")).toBool(), true);

    m_db->OpenDataSet(rows, Sql::userQuery(QStringLiteral("0021"), EncodeString(QStringLiteral("p"))));
    QCOMPARE(rows.rowCount(), 1);
    QVERIFY(rows.fieldByName(QStringLiteral("FDeptName")).isNull());
    QVERIFY(rows.fieldByName(QStringLiteral("FSonNumber")).isNull());
    QVERIFY(rows.fieldByName(QStringLiteral("FPrimarygroupName")).isNull());
    QCOMPARE(rows.fieldByName(QStringLiteral("FPrimarygroup")).toInt(), 97);
    QCOMPARE(rows.fieldByName(QStringLiteral("FOwnBillOnly")).toBool(), false);
}

void tst_SqlServerStatements::settingsQueriesReadTheirCategory()
{
    DataSet rows;
    m_db->OpenDataSet(rows, Sql::icSettingsQuery());
    QVERIFY(rows.Locate(QStringLiteral("FKey"), QStringLiteral("LogClearDay")));
    QCOMPARE(rows.fieldByName(QStringLiteral("FValue")).toString(), QStringLiteral("30"));
    QVERIFY(!rows.Locate(QStringLiteral("FKey"), QStringLiteral("CompanyName")));

    m_db->OpenDataSet(rows, Sql::generalSettingsQuery());
    QVERIFY(rows.Locate(QStringLiteral("FKey"), QStringLiteral("CompanyName")));
    QCOMPARE(rows.fieldByName(QStringLiteral("FValue")).toString(), QStringLiteral("测试公司"));
    QVERIFY(rows.Locate(QStringLiteral("FKey"), QStringLiteral("CompanyBankAccout")));
    QVERIFY(!rows.Locate(QStringLiteral("FKey"), QStringLiteral("Closed")));

    exec(QStringLiteral("UPDATE T_SYS_ProFile SET FValue = '7' WHERE FKey = 'LogClearDay'"));
    QCOMPARE(Sql::logKeepDays(value(Sql::logClearDayQuery())), 7);
    exec(QStringLiteral("UPDATE T_SYS_ProFile SET FValue = NULL WHERE FKey = 'LogClearDay'"));
    QCOMPARE(Sql::logKeepDays(value(Sql::logClearDayQuery())), 30);
    exec(QStringLiteral("UPDATE T_SYS_ProFile SET FValue = '30' WHERE FKey = 'LogClearDay'"));
}

// The presence table on the server as the main windows use it: made where missing, rows written
// and refreshed by the heartbeat batch, listed by the server's clock, a lapsed row purged by
// another's heartbeat and written anew by its own, a row deleted at close.
void tst_SqlServerStatements::presenceTableMadeWrittenAndListed()
{
    namespace P = Sql::Presence;
    QVERIFY(value(P::tableExistsQuery()).isNull());
    exec(P::createTable());
    QVERIFY(!value(P::tableExistsQuery()).isNull());

    const P::Entry first{QStringLiteral("session-1"),
                         16395,
                         QStringLiteral("O'Brien 王五"),
                         QStringLiteral("PC'01 财务"),
                         P::directMode()};
    const P::Entry second{QStringLiteral("session-2"),
                          16396,
                          QStringLiteral("张三"),
                          QStringLiteral("PC-02"),
                          P::middleTierMode()};
    const auto beat = [this](const P::Entry &entry, const QString &cutoff) {
        const auto written = m_db->ExecuteBatch(P::heartbeatBatch(entry, cutoff));
        QVERIFY2(written, qPrintable(errorOf(written)));
    };
    // The engine's literal of a moment on the server's clock.
    const auto literal = [this](const QDateTime &moment) {
        return P::dateTimeLiteral(m_db->dateLiteral(moment.date()), moment.time());
    };
    const auto listed = [&]() {
        const QDateTime cutoff = m_db->GetDateTime().addSecs(-P::DefaultLapseSeconds);
        DataSet rows;
        m_db->OpenDataSet(rows, P::listQuery(literal(cutoff)));
        QStringList shown;
        for (int i = 0; i < rows.rowCount(); ++i) {
            shown << QStringList{rows.value(i, 0).toString(),
                                 rows.value(i, 1).toString(),
                                 rows.value(i, 2).toString(),
                                 rows.value(i, 3).toString()}
                         .join(QLatin1Char('|'));
        }
        shown.sort(); // the order of names is the collation's
        return shown;
    };
    beat(first, QString());
    beat(second, QString());
    beat(first, QString()); // a second heartbeat refreshes, adds nothing
    QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM T_SYS_Presence")).toInt(), 2);
    QCOMPARE(listed(),
             (QStringList{QStringLiteral("16395|O'Brien 王五|PC'01 财务|直连"),
                          QStringLiteral("16396|张三|PC-02|应用服务器")}));

    // The first one's heartbeat stops an hour ago; the second's purges it.
    const QDateTime now = m_db->GetDateTime();
    exec(QStringLiteral("UPDATE T_SYS_Presence SET FHeartbeat = %1 WHERE FSession = 'session-1'")
             .arg(literal(now.addSecs(-3600))));
    QCOMPARE(listed(), QStringList{QStringLiteral("16396|张三|PC-02|应用服务器")});
    beat(second, literal(now.addSecs(-P::DefaultLapseSeconds)));
    QCOMPARE(
        value(QStringLiteral("SELECT COUNT(*) FROM T_SYS_Presence WHERE FSession = 'session-1'"))
            .toInt(),
        0);
    // It comes back with its next heartbeat.
    beat(first, literal(now.addSecs(-P::DefaultLapseSeconds)));
    QCOMPARE(listed().size(), 2);

    exec(P::leaveStatement(first.session));
    QCOMPARE(listed(), QStringList{QStringLiteral("16396|张三|PC-02|应用服务器")});
}

void tst_SqlServerStatements::logRowsKeepQuotesAndChineseText()
{
    exec(QStringLiteral("DELETE FROM T_SYS_Log"));
    const QString name = QStringLiteral("O'Brien 王五");
    const QString computer = QStringLiteral("PC'01");
    exec(Sql::logRowStatement(7, 1, computer, Sql::loginLogText(name)));
    exec(Sql::logRowStatement(7, 1, computer, Sql::logoutLogText(name)));

    DataSet rows;
    m_db->OpenDataSet(rows, QStringLiteral("SELECT FUserID, FTranType, FSonID, FComputer, FLog, FDate FROM T_SYS_Log ORDER BY FID"));
    QCOMPARE(rows.rowCount(), 2);
    QCOMPARE(rows.value(0, 0).toInt(), 7);
    QCOMPARE(rows.value(0, 1).toInt(), 0);
    QCOMPARE(rows.value(0, 2).toInt(), 1);
    QCOMPARE(rows.value(0, 3).toString(), computer);
    QCOMPARE(rows.value(0, 4).toString(), QStringLiteral("用户【O'Brien 王五】登录系统"));
    QCOMPARE(rows.value(1, 4).toString(), QStringLiteral("用户【O'Brien 王五】退出系统"));
    // Stamped by the server's clock.
    const QDateTime stamped = rows.value(0, 5).toDateTime();
    QVERIFY2(stamped.isValid(), qPrintable(rows.value(0, 5).toString()));
    QVERIFY(qAbs(stamped.secsTo(m_db->GetDateTime())) < 60);
}

void tst_SqlServerStatements::dateLiteralReadsOneWay_data()
{
    QTest::addColumn<QString>("dateFormat");
    for (const char *format : {"ymd", "dmy", "mdy", "ydm", "myd", "dym"})
        QTest::newRow(format) << QString::fromLatin1(format);
}

void tst_SqlServerStatements::dateLiteralReadsOneWay()
{
    // Whatever the session's date order (a day-first language sets dmy), the layer's literal
    // names 8 March. SQL Server reads '2026-03-08' as 3 August under dmy; the test server
    // ignores DATEFORMAT, so there both forms pass, and the form itself is checked as well.
    QFETCH(QString, dateFormat);
    const QString literal = m_db->dateLiteral(QDate(2026, 3, 8));
    QCOMPARE(literal, QStringLiteral("'20260308'"));
    DataSet rows;
    m_db->OpenDataSet(rows, QStringLiteral("SET DATEFORMAT %1; SELECT CAST(%2 AS datetime)").arg(dateFormat, literal));
    QCOMPARE(rows.rowCount(), 1);
    QCOMPARE(rows.value(0, 0).toDateTime(), QDateTime(QDate(2026, 3, 8), QTime(0, 0)));
    reconnect(); // the session's own date order again
}

void tst_SqlServerStatements::purgeKeepsTheCutoffDay()
{
    exec(QStringLiteral("DELETE FROM T_SYS_Log"));
    for (const char *stamp : {"20260307 00:00:00", "20260307 23:59:59.997", "20260308 00:00:00",
                              "20260308 12:00:00", "20260315 09:00:00"}) {
        exec(QStringLiteral("INSERT INTO T_SYS_Log (FUserID, FTranType, FDate, FSonID, FComputer, FLog) "
                            "VALUES (1, 0, '%1', 0, 'PC', 'x')").arg(QLatin1String(stamp)));
    }
    // LogClearDay 7 on 15 March: the log keeps 8 March on.
    const QDate cutoff = QDate(2026, 3, 15).addDays(-Sql::logKeepDays(QStringLiteral("7")));
    const QString purge = Sql::logPurgeStatement(m_db->dateLiteral(cutoff));
    QCOMPARE(purge, QStringLiteral("Delete From t_Sys_Log Where FDate < '20260308'"));

    StatementLog log(m_server.logPath());
    const qint64 pid = session();
    log.mark();
    const auto purged = m_db->ExecuteBatch(
        {Sql::logRowStatement(1, 0, QStringLiteral("PC"), Sql::logoutLogText(QStringLiteral("甲"))), purge});
    QVERIFY2(purged, qPrintable(Tarvo::errorOf(purged)));

    DataSet rows;
    m_db->OpenDataSet(rows, QStringLiteral("SELECT FDate FROM T_SYS_Log WHERE FLog = 'x' ORDER BY FDate"));
    QList<QDateTime> left;
    for (int i = 0; i < rows.rowCount(); ++i)
        left << rows.value(i, 0).toDateTime();
    QCOMPARE(left, (QList<QDateTime>{QDateTime(QDate(2026, 3, 8), QTime(0, 0)),
                                     QDateTime(QDate(2026, 3, 8), QTime(12, 0)),
                                     QDateTime(QDate(2026, 3, 15), QTime(9, 0))}));
    QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM T_SYS_Log WHERE FLog = N'用户【甲】退出系统'")).toInt(), 1);

    if (log.isAvailable()) {
        const QString end = StatementLog::endStatement();
        QCOMPARE(value(end).toLongLong(), pid);
        const QList<StatementLog::Request> sent = log.requestsUntil(pid, end, QStringLiteral("SELECT @@SPID"));
        // The logout row and the purge, each a plain batch, in that order.
        QVERIFY2(sent.size() >= 2 && sent.at(0).kind == StatementLog::Request::Batch
                     && sent.at(0).statement.startsWith(QLatin1String("Insert Into T_SYS_Log"))
                     && sent.at(1).kind == StatementLog::Request::Batch && sent.at(1).statement == purge,
                 qPrintable(StatementLog::describe(sent)));
    }
}

void tst_SqlServerStatements::billTitle_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("title");
    QTest::newRow("title") << "INSERT INTO T_SYS_Menu VALUES (1001, 0, N'销售订单')" << "销售订单";
    QTest::newRow("NULL title") << "INSERT INTO T_SYS_Menu VALUES (1001, 0, NULL)" << "";
    QTest::newRow("other account type") << "INSERT INTO T_SYS_Menu VALUES (1001, 1, N'别的')" << "";
    QTest::newRow("no row") << QString() << "";
}

void tst_SqlServerStatements::billTitle()
{
    QFETCH(QString, setup);
    QFETCH(QString, title);
    exec(QStringLiteral("DELETE FROM T_SYS_Menu"));
    if (!setup.isEmpty())
        exec(setup);
    const QVariant stored = value(Sql::billTitleQuery(1001));
    QCOMPARE(ZQVarIsNull(stored) ? QString() : stored.toString(), title);
}

void tst_SqlServerStatements::chineseTextBothWays_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("literal"); // how the text is written into the statement
    QTest::newRow("varchar, plain literal") << "varchar(50)" << "'%1'";
    QTest::newRow("varchar, N literal") << "varchar(50)" << "N'%1'";
    QTest::newRow("nvarchar, plain literal") << "nvarchar(50)" << "'%1'";
    QTest::newRow("nvarchar, N literal") << "nvarchar(50)" << "N'%1'";
}

void tst_SqlServerStatements::chineseTextBothWays()
{
    QFETCH(QString, type);
    QFETCH(QString, literal);
    // 25 characters: 47 bytes where a Chinese character takes two (varchar on a Chinese server),
    // 69 in UTF-8, more than the column's declared size.
    const QString text = QStringLiteral("销售部门甲乙丙丁戊己庚辛壬癸子丑寅卯辰巳午未 AB");
    exec(QStringLiteral("IF OBJECT_ID('T_Text') IS NOT NULL DROP TABLE T_Text"));
    exec(QStringLiteral("CREATE TABLE T_Text (FID int, FText %1 NULL)").arg(type));
    exec(QStringLiteral("INSERT INTO T_Text VALUES (1, %1)").arg(literal.arg(text)));

    // Back to the client unchanged.
    QCOMPARE(value(QStringLiteral("SELECT FText FROM T_Text WHERE FID = 1")).toString(), text);
    // On the server as characters, not as bytes: its length, one character, a comparison.
    QCOMPARE(value(QStringLiteral("SELECT LEN(FText) FROM T_Text")).toInt(), int(text.size()));
    QCOMPARE(value(QStringLiteral("SELECT UNICODE(SUBSTRING(FText, 2, 1)) FROM T_Text")).toInt(), 0x552E); // 售
    QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM T_Text WHERE FText LIKE N'%庚辛%'")).toInt(), 1);
    // Written by the server itself, read by the client.
    exec(QStringLiteral("INSERT INTO T_Text SELECT 2, NCHAR(0x9500) + NCHAR(0x552E)"));
    QCOMPARE(value(QStringLiteral("SELECT FText FROM T_Text WHERE FID = 2")).toString(), QStringLiteral("销售"));
    exec(QStringLiteral("DROP TABLE T_Text"));
}

void tst_SqlServerStatements::longTextReadWhole()
{
    // Far more than one read of the driver holds: the value comes in several parts.
    QString text;
    for (int i = 0; i < 4000; ++i)
        text += QStringLiteral("第%1行，").arg(i);
    exec(QStringLiteral("IF OBJECT_ID('T_Long') IS NOT NULL DROP TABLE T_Long"));
    exec(QStringLiteral("CREATE TABLE T_Long (FID int, FText nvarchar(max) NULL, FNote varchar(max) NULL)"));
    exec(QStringLiteral("INSERT INTO T_Long VALUES (1, N'%1', '%2')").arg(text, text.left(3000)));
    DataSet rows;
    m_db->OpenDataSet(rows, QStringLiteral("SELECT FID, FText, FNote, LEN(FText) FROM T_Long"));
    QCOMPARE(rows.rowCount(), 1);
    QCOMPARE(rows.value(0, 1).toString().size(), text.size());
    QCOMPARE(rows.value(0, 1).toString(), text);
    QCOMPARE(rows.value(0, 2).toString(), text.left(3000));
    QCOMPARE(rows.value(0, 3).toInt(), int(text.size()));
    exec(QStringLiteral("DROP TABLE T_Long"));
}

void tst_SqlServerStatements::failedTransactionLeavesWritesCommitted()
{
    exec(QStringLiteral("DELETE FROM T_SYS_Log"));
    // Babelfish ends the transaction itself when the unknown table is met, and the driver's
    // rollback then fails: the connection must still be back in autocommit afterwards.
    const auto failed = m_db->ExecuteInTransaction(
        {Sql::logRowStatement(7, 1, QStringLiteral("TX"), QStringLiteral("in the transaction")),
         QStringLiteral("INSERT INTO T_NoSuchTable (FID) VALUES (1)")});
    QVERIFY(!failed);
    QVERIFY2(failed.error().contains(QStringLiteral("T_NoSuchTable"), Qt::CaseInsensitive),
             qPrintable(failed.error()));
    exec(Sql::logRowStatement(7, 1, QStringLiteral("AFTER"), QStringLiteral("after the transaction")));
    QCOMPARE(value(QStringLiteral("SELECT @@TRANCOUNT")).toInt(), 0);

    // Another connection sees the later row, committed, and nothing of the transaction.
    auto other = Tarvo::Database::DatabaseConnection::create(Global().GetConfiguration());
    QVERIFY_RESULT(other->open(m_server.settings(m_database)));
    DataSet rows;
    QVERIFY_ASSIGN(rows, other->query(QStringLiteral("SELECT FComputer FROM T_SYS_Log")));
    QCOMPARE(rows.rowCount(), 1);
    QCOMPARE(rows.value(0, 0).toString(), QStringLiteral("AFTER"));
}

QTEST_GUILESS_MAIN(tst_SqlServerStatements)
#include "tst_sqlserverstatements.moc"
