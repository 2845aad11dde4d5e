// Each statement of the shell run verbatim on the embedded engine through the real data-access
// layer, and its effect checked.
#include "AccountSetFixture.h"
#include "ResultVerify.h"

#include "AccountSetSchema.h"
#include "UserStatements.h"
#include "DatabaseConnection.h"
#include "EmbeddedConnection.h"
#include "SqlLiteral.h"
#include "ShellStatements.h"
#include "PasswordEncoding.h"
#include "Utils.h"
#include "ZQException.h"

using Tarvo::DataSet;

using namespace Tarvo;

class tst_ShellStatements : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void catalogueCreatedOnceAndLeftAlone();
    void identityNumbersCatalogueRows();
    void versionQuery_data();
    void versionQuery();
    void logClearDay_data();
    void logClearDay();
    void userQueryFindsOnlyUsableRows_data();
    void userQueryFindsOnlyUsableRows();
    void userWithoutRelatedRowsHasNulls();
    void userQueryIsRecognisedOnlyAsItIs_data();
    void userQueryIsRecognisedOnlyAsItIs();
    void settingsQueriesReadTheirCategory();
    void billTitle_data();
    void billTitle();
    void logRowsKeepApostrophes();
    void purgeKeepsTheCutoffDay();
    void statementTexts();
    void everyStatementExactly_data();
    void everyStatementExactly();

private:
    void exec(const QString &sql);
    std::unique_ptr<AccountSetFixture> m_fixture;
    std::shared_ptr<IDBAccess> m_db;
};

void tst_ShellStatements::init()
{
    m_fixture = std::make_unique<AccountSetFixture>();
    QString error;
    QVERIFY2(m_fixture->createSales(&error), qPrintable(error));
    m_db = m_fixture->connect(QStringLiteral("sales"), &error);
    QVERIFY2(m_db->GetConnected(), qPrintable(error));
}

void tst_ShellStatements::cleanup()
{
    m_db.reset();
    m_fixture.reset();
}

void tst_ShellStatements::exec(const QString &sql)
{
    const auto executed = m_db->ExecuteBatch({sql});
    QVERIFY2(executed, qPrintable(Tarvo::errorOf(executed)));
}

void tst_ShellStatements::catalogueCreatedOnceAndLeftAlone()
{
    // A second server folder: a master without the catalogue.
    QTemporaryDir folder;
    Database::EmbeddedConnection master(folder.path());
    QVERIFY_RESULT(master.open({}));

    DataSet rows;
    QVERIFY_ASSIGN(rows, master.query(Sql::catalogueExistsQuery()));
    QVERIFY(rows.isEmpty());
    QVERIFY_RESULT(master.execute(Sql::catalogueCreateTable()));
    QVERIFY_ASSIGN(rows, master.query(Sql::catalogueExistsQuery()));
    QCOMPARE(rows.rowCount(), 1);
    // Creating it again fails: the check is what keeps the table from being made twice.
    QVERIFY(!master.execute(Sql::catalogueCreateTable()));

    // A table of that name with other columns counts as present and is not touched.
    QTemporaryDir other;
    Database::EmbeddedConnection odd(other.path());
    QVERIFY_RESULT(odd.open({}));
    QVERIFY_RESULT(odd.execute(QStringLiteral("CREATE TABLE t_sys_accountlist (Whatever int)")));
    QVERIFY_ASSIGN(rows, odd.query(Sql::catalogueExistsQuery()));
    QCOMPARE(rows.rowCount(), 1);
    QVERIFY_ASSIGN(rows, odd.query(QStringLiteral("select * from T_SYS_AccountList")));
    QCOMPARE(rows.columns(), QStringList{QStringLiteral("Whatever")});

    // A view of that name is no table.
    QTemporaryDir third;
    Database::EmbeddedConnection view(third.path());
    QVERIFY_RESULT(view.open({}));
    QVERIFY_RESULT(view.execute(QStringLiteral("CREATE VIEW T_SYS_AccountList AS SELECT 1 AS FId")));
    QVERIFY_ASSIGN(rows, view.query(Sql::catalogueExistsQuery()));
    QVERIFY(rows.isEmpty());
}

void tst_ShellStatements::identityNumbersCatalogueRows()
{
    QString error;
    QVERIFY2(m_fixture->createSales(&error, QStringLiteral("Stock"), QStringLiteral("stock")), qPrintable(error));
    Database::EmbeddedConnection master(m_fixture->dataFolder());
    QVERIFY_RESULT(master.open({}));
    DataSet rows;
    QVERIFY_ASSIGN(rows, master.query(Sql::catalogueListQuery()));
    QCOMPARE(rows.columns(),
             QStringList({"FId", "FNumber", "FName", "FCreateDateTime", "FBackupDateTime", "FIsWinNT",
                          "FHost", "FDataBase", "FUser", "FPassWord", "FVersion"}));
    QCOMPARE(rows.rowCount(), 2);
    QCOMPARE(rows.value(0, 0).toInt(), 1);
    QCOMPARE(rows.value(1, 0).toInt(), 2);
    QCOMPARE(rows.value(1, rows.columnIndex(QStringLiteral("FName"))).toString(), QStringLiteral("Stock"));
}

void tst_ShellStatements::versionQuery_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("no row") << "DELETE FROM T_SYS_ProFile WHERE FCategory = 'SYSTEM'" << QVariant();
    QTest::newRow("NULL") << "UPDATE T_SYS_ProFile SET FValue = NULL WHERE FKey = 'VERSION'"
                          << QVariant(QStringLiteral("1.0.0.1"));
    QTest::newRow("stored") << "UPDATE T_SYS_ProFile SET FValue = '1.0.0.2' WHERE FKey = 'VERSION'"
                            << QVariant(QStringLiteral("1.0.0.2"));
    QTest::newRow("other category ignored")
        << "UPDATE T_SYS_ProFile SET FCategory = 'OTHER' WHERE FKey = 'VERSION'" << QVariant();
}

void tst_ShellStatements::versionQuery()
{
    QFETCH(QString, setup);
    QFETCH(QVariant, expected);
    exec(setup);
    const QVariant version = m_db->GetValue(Sql::versionQuery());
    if (expected.isNull())
        QVERIFY(ZQVarIsNull(version)); // the login reads this as "1.0.0.1"
    else
        QCOMPARE(version.toString(), expected.toString());
}

void tst_ShellStatements::logClearDay_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("days");
    QTest::newRow("seeded") << QString() << 30;
    QTest::newRow("missing") << "DELETE FROM T_SYS_ProFile WHERE FKey = 'LogClearDay'" << 30;
    QTest::newRow("NULL") << "UPDATE T_SYS_ProFile SET FValue = NULL WHERE FKey = 'LogClearDay'" << 30;
    QTest::newRow("zero") << "UPDATE T_SYS_ProFile SET FValue = '0' WHERE FKey = 'LogClearDay'" << 30;
    QTest::newRow("negative") << "UPDATE T_SYS_ProFile SET FValue = '-5' WHERE FKey = 'LogClearDay'" << 30;
    QTest::newRow("seven") << "UPDATE T_SYS_ProFile SET FValue = '7' WHERE FKey = 'LogClearDay'" << 7;
}

void tst_ShellStatements::logClearDay()
{
    QFETCH(QString, setup);
    QFETCH(int, days);
    if (!setup.isEmpty())
        exec(setup);
    QCOMPARE(Sql::logKeepDays(m_db->GetValue(Sql::logClearDayQuery())), days);
}

void tst_ShellStatements::userQueryIsRecognisedOnlyAsItIs_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("recognised");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("password");
    const QString query = Sql::userQuery(QStringLiteral("0002"), QStringLiteral("ENC:abc"));
    QTest::newRow("as made") << query << true << "0002"
                             << "ENC:abc";
    QTest::newRow("quotes doubled")
        << Sql::userQuery(QStringLiteral("O'Neil"), QStringLiteral("it''s")) << true << "O'Neil"
        << "it''s";
    QTest::newRow("empty literals") << Sql::userQuery({}, {}) << true << ""
                                    << "";
    QTest::newRow("national literals")
        << QString(query)
               .replace(QStringLiteral("= '0002'"), QStringLiteral("= N'0002'"))
               .replace(QStringLiteral("= 'ENC:abc'"), QStringLiteral("= N'ENC:abc'"))
        << true << "0002"
        << "ENC:abc";
    QTest::newRow("a condition after") << query + QStringLiteral(" OR 1=1") << false << ""
                                       << "";
    QTest::newRow("a statement after")
        << query + QStringLiteral("; DELETE FROM T_SYS_User") << false << ""
        << "";
    QTest::newRow("blank before") << QStringLiteral(" ") + query << false << ""
                                  << "";
    QTest::newRow("a word changed")
        << QString(query).replace(QStringLiteral("FDeleted = 0"), QStringLiteral("FDeleted = 1"))
        << false << ""
        << "";
    QTest::newRow("literal not closed") << query.chopped(1) << false << ""
                                        << "";
    QTest::newRow("number no literal")
        << QString(query).replace(QStringLiteral("'0002'"), QStringLiteral("FNumber")) << false
        << ""
        << "";
    QTest::newRow("quote breaking out")
        << QString(query).replace(QStringLiteral("'0002'"), QStringLiteral("'0002' OR ''=''"))
        << false << ""
        << "";
    QTest::newRow("another query") << Sql::versionQuery() << false << ""
                                   << "";
}

void tst_ShellStatements::userQueryIsRecognisedOnlyAsItIs()
{
    QFETCH(QString, sql);
    QFETCH(bool, recognised);
    const auto literals = Sql::parseUserQuery(sql);
    QCOMPARE(literals.has_value(), recognised);
    if (!literals)
        return;
    QFETCH(QString, number);
    QFETCH(QString, password);
    QCOMPARE(literals->userNumber, number);
    QCOMPARE(literals->encodedPassword, password);
}

void tst_ShellStatements::userQueryFindsOnlyUsableRows_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("found");
    QTest::newRow("administrator") << "0001" << "admin" << true;
    QTest::newRow("wrong password") << "0001" << "Admin" << false;
    QTest::newRow("number with blanks") << " 0001" << "admin" << false;
    QTest::newRow("group row") << "Administrators" << "" << false;
    QTest::newRow("deleted user") << "0009" << "pw" << false;
    QTest::newRow("quote in number") << "O'Neil" << "it's" << true;
    QTest::newRow("injection attempt") << "x' OR '1'='1" << "x' OR '1'='1" << false;
}

void tst_ShellStatements::userQueryFindsOnlyUsableRows()
{
    QFETCH(QString, number);
    QFETCH(QString, password);
    QFETCH(bool, found);
    exec(Sql::Users::insertStatement(9, QStringLiteral("0009"), QStringLiteral("gone"), 2, EncodeString(QStringLiteral("pw"))));
    exec(QStringLiteral("UPDATE T_SYS_User SET FDeleted = 1 WHERE FUserID = 9"));
    exec(Sql::Users::insertStatement(10, QStringLiteral("O'Neil"), QStringLiteral("O'Neil"), 2, EncodeString(QStringLiteral("it's"))));

    DataSet rows;
    m_db->OpenDataSet(rows, Sql::userQuery(number, EncodeString(password)));
    QCOMPARE(!rows.isEmpty(), found);
    if (found)
        QCOMPARE(rows.rowCount(), 1);
}

void tst_ShellStatements::userWithoutRelatedRowsHasNulls()
{
    exec(QStringLiteral("INSERT INTO T_BI_Department (FItemID, FNumber, FName) VALUES (5, 'D5', '财务部')"));
    exec(QStringLiteral("INSERT INTO T_BI_SonCompany (FItemID, FNumber, FName) VALUES (3, 'S3', '上海')"));
    exec(QStringLiteral("INSERT INTO T_SYS_User VALUES (20, '0020', '张三', 5, 3, 1, 2, 0, %1)")
             .arg(Sql::quoted(EncodeString(QStringLiteral("p")))));
    exec(QStringLiteral("INSERT INTO T_SYS_User VALUES (21, '0021', '李四', 99, 98, 0, 97, 0, %1)")
             .arg(Sql::quoted(EncodeString(QStringLiteral("p")))));

    DataSet rows;
    m_db->OpenDataSet(rows, Sql::userQuery(QStringLiteral("0020"), EncodeString(QStringLiteral("p"))));
    QCOMPARE(rows.rowCount(), 1);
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
}

void tst_ShellStatements::settingsQueriesReadTheirCategory()
{
    DataSet rows;
    m_db->OpenDataSet(rows, Sql::icSettingsQuery());
    QVERIFY(rows.Locate(QStringLiteral("FKey"), QStringLiteral("Closed")));
    QCOMPARE(rows.fieldByName(QStringLiteral("FValue")).toString(), QStringLiteral("0"));
    QVERIFY(!rows.Locate(QStringLiteral("FKey"), QStringLiteral("VERSION")));
    QVERIFY(!rows.Locate(QStringLiteral("FKey"), QStringLiteral("CompanyName")));

    m_db->OpenDataSet(rows, Sql::generalSettingsQuery());
    QVERIFY(rows.Locate(QStringLiteral("FKey"), QStringLiteral("CompanyName")));
    QCOMPARE(rows.fieldByName(QStringLiteral("FValue")).toString(), QStringLiteral("Sales"));
    QVERIFY(rows.Locate(QStringLiteral("FKey"), QStringLiteral("CompanyBankAccout")));
    QVERIFY(!rows.Locate(QStringLiteral("FKey"), QStringLiteral("Closed")));
}

void tst_ShellStatements::billTitle_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("title");
    QTest::newRow("title") << "INSERT INTO T_SYS_Menu VALUES (1001, 0, '销售订单')" << "销售订单";
    QTest::newRow("NULL title") << "INSERT INTO T_SYS_Menu VALUES (1001, 0, NULL)" << "";
    QTest::newRow("other account type") << "INSERT INTO T_SYS_Menu VALUES (1001, 1, '别的')" << "";
    QTest::newRow("no row") << QString() << "";
}

void tst_ShellStatements::billTitle()
{
    QFETCH(QString, setup);
    QFETCH(QString, title);
    if (!setup.isEmpty())
        exec(setup);
    const QVariant value = m_db->GetValue(Sql::billTitleQuery(1001));
    QCOMPARE(ZQVarIsNull(value) ? QString() : value.toString(), title);
}

void tst_ShellStatements::logRowsKeepApostrophes()
{
    const QString name = QStringLiteral("O'Brien");
    const QString computer = QStringLiteral("PC'01");
    exec(Sql::logRowStatement(7, 1, computer, Sql::loginLogText(name)));
    exec(Sql::logRowStatement(7, 1, computer, Sql::logoutLogText(name)));

    DataSet rows;
    m_db->OpenDataSet(rows, QStringLiteral("SELECT FUserID, FTranType, FSonID, FComputer, FLog, FDate FROM T_SYS_Log ORDER BY FID"));
    QCOMPARE(rows.rowCount(), 2);
    QCOMPARE(rows.value(0, 3).toString(), computer);
    QCOMPARE(rows.value(0, 4).toString(), QStringLiteral("用户【O'Brien】登录系统"));
    QCOMPARE(rows.value(1, 4).toString(), QStringLiteral("用户【O'Brien】退出系统"));
    QCOMPARE(rows.value(0, 1).toInt(), 0);
    // Stamped by the server's clock, as ISO text.
    const QDateTime stamped = QDateTime::fromString(rows.value(0, 5).toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    QVERIFY(stamped.isValid());
    QVERIFY(qAbs(stamped.secsTo(m_db->GetDateTime())) < 60);
}

void tst_ShellStatements::purgeKeepsTheCutoffDay()
{
    for (const char *date : {"2026-03-07 00:00:00.000", "2026-03-07 23:59:59.999",
                             "2026-03-08 00:00:00.000", "2026-03-08 12:00:00.000", "2026-03-15 09:00:00.000"}) {
        exec(QStringLiteral("INSERT INTO T_SYS_Log (FUserID, FTranType, FDate, FSonID, FComputer, FLog) "
                            "VALUES (1, 0, '%1', 0, 'PC', 'x')").arg(QLatin1String(date)));
    }
    const QDateTime base(QDate(2026, 3, 15), QTime(9, 30));
    const int days = 7;
    const auto purged = m_db->ExecuteBatch({Sql::logRowStatement(1, 0, QStringLiteral("PC"), Sql::logoutLogText(QStringLiteral("a"))),
                                            Sql::logPurgeStatement(m_db->dateLiteral(base.addDays(-days).date()))});
    QVERIFY2(purged, qPrintable(Tarvo::errorOf(purged)));
    DataSet rows;
    m_db->OpenDataSet(rows, QStringLiteral("SELECT FDate FROM T_SYS_Log WHERE FLog = 'x' ORDER BY FDate"));
    QStringList left;
    for (int i = 0; i < rows.rowCount(); ++i)
        left << rows.value(i, 0).toString();
    QCOMPARE(left, QStringList({"2026-03-08 00:00:00.000", "2026-03-08 12:00:00.000", "2026-03-15 09:00:00.000"}));
}

void tst_ShellStatements::statementTexts()
{
    QCOMPARE(Sql::logRowStatement(7, 1, QStringLiteral("PC01"), Sql::loginLogText(QStringLiteral("王五"))),
             QStringLiteral("Insert Into T_SYS_Log (FUserID,FTranType,FDate,FSonID,FComputer,FLog) "
                            "Values(7,0,getdate(),1,'PC01','用户【王五】登录系统')"));
    QCOMPARE(Sql::logPurgeStatement(Sql::sqlServerDateLiteral(QDate(2026, 3, 8))),
             QStringLiteral("Delete From t_Sys_Log Where FDate < '20260308'"));
    QCOMPARE(Sql::logPurgeStatement(Sql::isoDateLiteral(QDate(2026, 3, 8))),
             QStringLiteral("Delete From t_Sys_Log Where FDate < '2026-03-08'"));
    // The embedded engine's layer gives its own form.
    QCOMPARE(m_db->dateLiteral(QDate(2026, 3, 8)), QStringLiteral("'2026-03-08'"));
    QCOMPARE(Sql::billTitleQuery(1001),
             QStringLiteral("SELECT ISNULL(FUserTitleName,'') FROM T_SYS_Menu  Where FAcctType=0 And FBillID=1001"));
    QVERIFY(Sql::userQuery(QStringLiteral("a'b"), QStringLiteral("c"))
                .endsWith(QStringLiteral("AND FNumber = 'a''b' \n       AND FSID = 'c'")));
    const QStringList lines = Sql::catalogueCreateTable().split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 17);
    QCOMPARE(lines.at(12), QStringLiteral(" CONSTRAINT [PK_T_SYS_AccountList] PRIMARY KEY CLUSTERED "));
    QCOMPARE(lines.at(14), QStringLiteral("\t[FId] ASC"));
}

// Every statement of the shell against its text, character for character: the embedded engine
// would accept a changed blank or line break that another server or a recording peer would not.
void tst_ShellStatements::everyStatementExactly_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("text");
    QTest::newRow("catalogue exists") << Sql::catalogueExistsQuery() << QStringLiteral(
        "SELECT * \nFROM   master.dbo.sysobjects \nWHERE  id = OBJECT_ID(N'[dbo].[T_SYS_AccountList]') \n       AND TYPE IN (N'U')");
    QTest::newRow("catalogue table") << Sql::catalogueCreateTable() << QStringLiteral(
        "CREATE TABLE [dbo].[T_SYS_AccountList](\r\n"
        "\t[FId] [int] IDENTITY(1,1) NOT NULL,\r\n"
        "\t[FNumber] [varchar](50) NULL,\r\n"
        "\t[FName] [varchar](50) NULL,\r\n"
        "\t[FCreateDateTime] [datetime] NULL,\r\n"
        "\t[FBackupDateTime] [datetime] NULL,\r\n"
        "\t[FIsWinNT] [bit] NULL,\r\n"
        "\t[FHost] [varchar](50) NULL,\r\n"
        "\t[FDataBase] [varchar](50) NULL,\r\n"
        "\t[FUser] [varchar](50) NULL,\r\n"
        "\t[FPassWord] [varchar](50) NULL,\r\n"
        "\t[FVersion] [varchar](50) NULL,\r\n"
        " CONSTRAINT [PK_T_SYS_AccountList] PRIMARY KEY CLUSTERED \r\n"
        "(\r\n"
        "\t[FId] ASC\r\n"
        ") ON [PRIMARY]\r\n"
        ") ON [PRIMARY]");
    QTest::newRow("catalogue list") << Sql::catalogueListQuery() << QStringLiteral("select * from T_SYS_AccountList");
    QTest::newRow("version") << Sql::versionQuery() << QStringLiteral(
        "Select ISNULL(FValue,'1.0.0.1') From T_SYS_ProFile  WHERE  FCategory = 'SYSTEM' And FKey = 'VERSION'");
    QTest::newRow("user") << Sql::userQuery(QStringLiteral("O'1"), QStringLiteral("a'b")) << QStringLiteral(
        "SELECT S1.FUserID, \n       S1.FNumber, \n       S1.FName, \n       S1.FDeptID, \n       S1.FSonID, \n"
        "       S1.FOwnBillOnly, \n       ( \n           SELECT S4.FNumber \n           FROM   T_BI_SonCompany S4 \n"
        "           WHERE  S1.FSonID = S4.FItemID \n       ) AS FSonNumber,\n       S1.FPrimarygroup, \n       ( \n"
        "           SELECT S2.FName \n           FROM   T_SYS_User S2 \n           WHERE  S1.FPrimarygroup = S2.FUserID \n"
        "       ) AS FPrimarygroupName, \n       ( \n           SELECT S3.FName \n           FROM   T_BI_Department S3 \n"
        "           WHERE  S1.FDeptID = S3.FItemID \n       ) AS FDeptName \nFROM   T_SYS_User S1 \n"
        "WHERE  S1.FUserID <> S1.FPrimarygroup \n       AND FDeleted = 0 \n       AND FNumber = 'O''1' \n"
        "       AND FSID = 'a''b'");
    QTest::newRow("IC options") << Sql::icSettingsQuery() << QStringLiteral(" SELECT * FROM T_SYS_ProFile WHERE FCategory='IC' ");
    QTest::newRow("General options") << Sql::generalSettingsQuery()
                                     << QStringLiteral(" SELECT * FROM T_SYS_ProFile WHERE FCategory='General' ");
    QTest::newRow("login row") << Sql::logRowStatement(7, 1, QStringLiteral("PC'01"), Sql::loginLogText(QStringLiteral("O'Brien")))
                               << QStringLiteral("Insert Into T_SYS_Log (FUserID,FTranType,FDate,FSonID,FComputer,FLog) "
                                                 "Values(7,0,getdate(),1,'PC''01','用户【O''Brien】登录系统')");
    QTest::newRow("log days") << Sql::logClearDayQuery()
                              << QStringLiteral(" SELECT FValue FROM T_SYS_ProFile   WHERE FCategory = 'IC' AND FKey = 'LogClearDay'");
    QTest::newRow("logout row") << Sql::logRowStatement(12, 0, QStringLiteral("PC01"), Sql::logoutLogText(QStringLiteral("张三")))
                                << QStringLiteral("Insert Into T_SYS_Log (FUserID,FTranType,FDate,FSonID,FComputer,FLog) "
                                                  "Values(12,0,getdate(),0,'PC01','用户【张三】退出系统')");
    QTest::newRow("log purge, embedded") << Sql::logPurgeStatement(Sql::isoDateLiteral(QDate(2026, 3, 8)))
                                         << QStringLiteral("Delete From t_Sys_Log Where FDate < '2026-03-08'");
    QTest::newRow("log purge, SQL Server") << Sql::logPurgeStatement(Sql::sqlServerDateLiteral(QDate(2026, 3, 8)))
                                           << QStringLiteral("Delete From t_Sys_Log Where FDate < '20260308'");
    QTest::newRow("bill title") << Sql::billTitleQuery(2001)
                                << QStringLiteral("SELECT ISNULL(FUserTitleName,'') FROM T_SYS_Menu  Where FAcctType=0 And FBillID=2001");
}

void tst_ShellStatements::everyStatementExactly()
{
    QFETCH(QString, statement);
    QFETCH(QString, text);
    QCOMPARE(statement, text);
}

QTEST_GUILESS_MAIN(tst_ShellStatements)
#include "tst_shellstatements.moc"
