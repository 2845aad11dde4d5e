// The shell's windows on a real T-SQL server, driven as a user would: the login window with
// the connection strings it builds, signing in through "ZQDB.BPL", the main window's log rows
// and purge, the settings dialog's preview, and the SQL console. Skips without
// TARVO_TEST_SQLSERVER.
#include "ServerInstallation.h"
#include "ResultVerify.h"
#include "StatementLog.h"
#include "TestServer.h"

#include "RecordingDialogService.h"
#include "WidgetDriver.h"

#include "ShellForms.h"
#include "uMain.h"
#include "ufrmSYS_BaseAccount.h"
#include "ufrmSYS_BaseLogin.h"
#include "ufrmSYS_SQL.h"

#include "AccountSetAdmin.h"
#include "AccountSetSchema.h"
#include "DBAccess.h"
#include "FormManager.h"
#include "OdbcConnection.h"
#include "Platform.h"
#include "RowCursorModel.h"
#include "ShellStatements.h"
#include "SqlLiteral.h"
#include "CatalogueStatements.h"
#include "PasswordEncoding.h"
#include "StringCodec.h"
#include "Utils.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTableView>
#include <QToolButton>

using Tarvo::DataSet;
using Tarvo::RowCursorModel;
using Tarvo::Startup::registerShellForms;

using namespace Tarvo;
using namespace WidgetDriver;

namespace {
const QString kUserNumber = QStringLiteral("O'Neil");
const QString kUserPassword = QStringLiteral("it's'");
const QString kUserName = QStringLiteral("奥尼尔");
} // namespace

class tst_SqlServerWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void signInWorkAndSignOut();
    void refusedLogins_data();
    void refusedLogins();
    void settingsDialogPreview();
    void consoleStreamsLargeResult();
    void consoleScriptStopsAtFailingBatch();

private:
    std::unique_ptr<TfrmSYS_BaseLogin> showLogin();
    // Signs in to the test account set through the login window; true when it closed with OK.
    bool signIn();
    void exec(const QString &sql);
    QVariant value(const QString &sql);
    QString entry() const { return m_accountSet + QLatin1Char('|') + m_accountSet; }
    RecordingDialogService &boxes() { return **m_dialogs; }

    TestServer m_server;
    std::unique_ptr<ServerInstallation> m_installation;
    std::unique_ptr<ScopedDialogRecorder> m_dialogs;
    QString m_accountSet;
    QString m_database;
    // A direct connection to the account set, for setting up and checking.
    std::unique_ptr<Database::OdbcConnection> m_check;
};

void tst_SqlServerWindows::initTestCase()
{
    TARVO_REQUIRE_SQLSERVER(m_server);
    m_installation = std::make_unique<ServerInstallation>(m_server);
    registerShellForms(ZQFormMgr());
    m_database = TestServer::uniqueName(QStringLiteral("tarvo_win"));
    m_accountSet = QStringLiteral("窗口测试") + m_database.right(12);
    QString error;
    QVERIFY2(m_installation->createAccountSet(m_accountSet, m_database, &error), qPrintable(error));
    Database::AccountSetAdmin admin(Global().GetConfiguration(), m_server.settings());
    QVERIFY_RESULT(admin.addUser(m_accountSet, kUserNumber, kUserName, kUserPassword));
    m_check = std::make_unique<Database::OdbcConnection>(Global().GetConfiguration());
    QVERIFY_RESULT(m_check->open(m_server.settings(m_database)));
}

void tst_SqlServerWindows::init()
{
    m_dialogs = std::make_unique<ScopedDialogRecorder>();
    Global().GetConfiguration().SetConStr(m_server.settingsString());
}

void tst_SqlServerWindows::cleanup()
{
    if (const auto access = Global().GetDBAccess())
        access->SetConnected(false);
    m_dialogs.reset();
}

void tst_SqlServerWindows::cleanupTestCase()
{
    if (!m_installation)
        return;
    m_check.reset();
    QString error;
    QVERIFY2(m_installation->removeAccountSet(m_accountSet, &error), qPrintable(error));
    m_installation.reset();
}

void tst_SqlServerWindows::exec(const QString &sql)
{
    QVERIFY_RESULT(m_check->execute(sql));
}

QVariant tst_SqlServerWindows::value(const QString &sql)
{
    const Tarvo::Result<QVariant> result = m_check->scalar(sql);
    if (!result)
        qWarning().noquote() << result.error();
    return result.value_or(QVariant());
}

std::unique_ptr<TfrmSYS_BaseLogin> tst_SqlServerWindows::showLogin()
{
    auto login = std::make_unique<TfrmSYS_BaseLogin>();
    login->show();
    return login;
}

bool tst_SqlServerWindows::signIn()
{
    auto login = showLogin();
    auto *list = control<QComboBox>(login.get(), QStringLiteral("cbbList"));
    const int index = list->findText(entry());
    if (index < 0) {
        qWarning().noquote() << "the catalogue lists no" << entry();
        return false;
    }
    list->setCurrentIndex(index);
    replaceText(field(login.get(), QStringLiteral("edtFUser")), kUserNumber);
    replaceText(field(login.get(), QStringLiteral("edtFPassWord")), kUserPassword);
    click(login.get(), QStringLiteral("btnLogin"));
    return login->result() == 1;
}

void tst_SqlServerWindows::signInWorkAndSignOut()
{
    // The stored settings string names the server as host,port; the window builds the OLE DB
    // string from it and the engine the ODBC one.
    {
        auto login = showLogin();
        QCOMPARE(login->GetCurrentConStr(),
                 QStringLiteral("Provider=SQLOLEDB.1;Password=%1;Persist Security Info=True;User ID=%2;"
                                "Initial Catalog=master;Data Source=%3")
                     .arg(m_server.password(), m_server.login(), m_server.host()));
        QVERIFY2(messages(boxes()).isEmpty(), qPrintable(messages(boxes()).join(QLatin1Char('\n'))));
        QVERIFY(control<QComboBox>(login.get(), QStringLiteral("cbbList"))->findText(entry()) >= 0);
    }

    exec(QStringLiteral("UPDATE T_SYS_ProFile SET FValue = '7' WHERE FKey = 'LogClearDay'"));
    exec(QStringLiteral("DELETE FROM T_SYS_Log"));
    QVERIFY(signIn());
    QVERIFY(messages(boxes()).isEmpty());
    const TZQUser &user = Global().GetUser();
    QCOMPARE(user.Name, kUserName);
    QCOMPARE(user.PrimaryGroupName, QStringLiteral("普通用户组"));
    QCOMPARE(Global().GetAccount().Name, entry());
    QCOMPARE(Global().GetCompany().CompanyName, QStringLiteral("测试公司"));
    const auto access = Global().GetDBAccess();
    QVERIFY(access->GetConnected());

    // Rows either side of the cutoff the main window will compute from the server's clock.
    const QDate today = access->GetDateTime().date();
    const QDate cutoff = today.addDays(-7);
    const auto stamp = [](const QDate &day, const char *time) {
        return QStringLiteral("'%1 %2'").arg(day.toString(QStringLiteral("yyyyMMdd")), QLatin1String(time));
    };
    for (const QString &date : {stamp(cutoff.addDays(-1), "00:00:00"), stamp(cutoff.addDays(-1), "23:59:59.997"),
                                stamp(cutoff, "00:00:00"), stamp(cutoff, "08:30:00")}) {
        exec(QStringLiteral("INSERT INTO T_SYS_Log (FUserID, FTranType, FDate, FSonID, FComputer, FLog) "
                            "VALUES (1, 0, %1, 0, 'PC', 'old')").arg(date));
    }

    StatementLog log(m_server.logPath());
    const qint64 pid = access->GetValue(QStringLiteral("SELECT @@SPID")).toLongLong();
    log.mark();
    {
        auto main = std::make_unique<TfrmMain>();
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.get()));
        const QString login = Sql::loginLogText(kUserName);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM T_SYS_Log WHERE FLog = N'%1'").arg(login)).toInt(), 1);
        QCOMPARE(value(QStringLiteral("SELECT FComputer FROM T_SYS_Log WHERE FLog = N'%1'").arg(login)).toString(),
                 GetComputer());
        boxes().answers = {true};
        main->close();
        QVERIFY(!main->isVisible());
    }
    if (access->GetDateTime().date() != today)
        QSKIP("the server's day changed while the test ran");

    QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM T_SYS_Log WHERE FLog = N'%1'")
                       .arg(Sql::logoutLogText(kUserName))).toInt(), 1);
    DataSet kept;
    QVERIFY_ASSIGN(kept, m_check->query(QStringLiteral("SELECT FDate FROM T_SYS_Log WHERE FLog = 'old' ORDER BY FDate")));
    QList<QDateTime> left;
    for (int i = 0; i < kept.rowCount(); ++i)
        left << kept.value(i, 0).toDateTime();
    QCOMPARE(left, (QList<QDateTime>{QDateTime(cutoff, QTime(0, 0)), QDateTime(cutoff, QTime(8, 30))}));

    // The purge went with the day in the form SQL Server reads the same under every language.
    if (log.isAvailable()) {
        const QString end = StatementLog::endStatement();
        QCOMPARE(access->GetValue(end).toLongLong(), pid);
        const QString purge = QStringLiteral("Delete From t_Sys_Log Where FDate < '%1'")
                                  .arg(cutoff.toString(QStringLiteral("yyyyMMdd")));
        bool sent = false;
        const QList<StatementLog::Request> requests = log.requestsUntil(pid, end);
        for (const StatementLog::Request &request : requests)
            sent = sent || (request.kind == StatementLog::Request::Batch && request.statement == purge);
        QVERIFY2(sent, qPrintable(purge + QStringLiteral(" was not sent; the session sent:\n")
                                  + StatementLog::describe(requests)));
    }
}

void tst_SqlServerWindows::refusedLogins_data()
{
    QTest::addColumn<bool>("catalogueRefused");
    QTest::newRow("catalogue login refused") << true;
    QTest::newRow("account-set login refused") << false;
}

void tst_SqlServerWindows::refusedLogins()
{
    QFETCH(bool, catalogueRefused);
    const QString wrong = QStringLiteral("Not_The_Pass'9");
    if (catalogueRefused) {
        Global().GetConfiguration().SetConStr(QStringLiteral("User=%1;PassWord=%2;Host=%3;IsWinNT=False")
                                                  .arg(m_server.login(), wrong, m_server.host()));
        auto login = showLogin();
        QCOMPARE(messages(boxes()), QStringList{QStringLiteral("账套数据连接失败，请重新设置连接属性！")});
        QCOMPARE(boxes().boxes.first().caption, QStringLiteral("错误"));
        QCOMPARE(control<QComboBox>(login.get(), QStringLiteral("cbbList"))->count(), 0);
        return;
    }
    // A catalogue entry whose stored login the server refuses.
    const QString name = m_accountSet + QStringLiteral("错");
    Database::OdbcConnection master(Global().GetConfiguration());
    QVERIFY_RESULT(master.open(m_server.settings()));
    QVERIFY_RESULT(master.execute(Sql::Catalogue::insertStatement(QStringLiteral("99"), name, m_server.host(), m_database,
                                                            m_server.login(), EncodeString(wrong),
                                                            QStringLiteral("1.0.0.1"))));
    const auto removeEntry = qScopeGuard([&] {
        master.execute(QStringLiteral("DELETE FROM T_SYS_AccountList WHERE FName = ") + Sql::quoted(name));
    });
    auto login = showLogin();
    auto *list = control<QComboBox>(login.get(), QStringLiteral("cbbList"));
    list->setCurrentIndex(list->findText(name + QLatin1Char('|') + name));
    QVERIFY(list->currentIndex() >= 0);
    replaceText(field(login.get(), QStringLiteral("edtFUser")), kUserNumber);
    replaceText(field(login.get(), QStringLiteral("edtFPassWord")), kUserPassword);
    click(login.get(), QStringLiteral("btnLogin"));
    QCOMPARE(login->result(), 0);
    QCOMPARE(boxes().boxes.size(), 1);
    const QString message = boxes().boxes.first().message;
    QVERIFY2(message.startsWith(QStringLiteral("无法连接账套数据库：")) && message.contains(QLatin1String("Login failed")),
             qPrintable(message));
    QVERIFY2(!message.contains(wrong) && !message.contains(QStringLiteral("Pass'9")), qPrintable(message));
    QVERIFY(!Global().GetDBAccess()->GetConnected());
}

void tst_SqlServerWindows::settingsDialogPreview()
{
    TfrmSYS_BaseAccount dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    replaceText(field(&dialog, QStringLiteral("edtFPassWord")), m_server.password());
    auto *serverBox = control<QComboBox>(&dialog, QStringLiteral("cbbServer"));
    serverBox->setFocus();
    typeText(serverBox->lineEdit(), m_server.host());
    QTest::keyClick(serverBox->lineEdit(), Qt::Key_Return);

    const QStringList rows = rowsOf(dialog.lvList());
    QVERIFY2(rows.contains(m_accountSet + QStringLiteral("|01")), qPrintable(rows.join(QLatin1Char('\n'))));
    QVERIFY(selectRow(dialog.lvList(), m_accountSet));
    click(&dialog, QStringLiteral("btnOK"));
    QCOMPARE(dialog.result(), 1);
    QCOMPARE(Global().GetConfiguration().GetConStr(),
             QStringLiteral("User=%1;PassWord=%2;Host=%3;IsWinNT=False")
                 .arg(m_server.login(), m_server.password(), m_server.host()));
}

void tst_SqlServerWindows::consoleStreamsLargeResult()
{
    exec(QStringLiteral("IF OBJECT_ID('T_Big') IS NOT NULL DROP TABLE T_Big"));
    exec(QStringLiteral("IF OBJECT_ID('T_Digit') IS NOT NULL DROP TABLE T_Digit"));
    exec(QStringLiteral("CREATE TABLE T_Digit (i int)"));
    exec(QStringLiteral("INSERT INTO T_Digit VALUES (0),(1),(2),(3),(4),(5),(6),(7),(8),(9)"));
    exec(QStringLiteral("CREATE TABLE T_Big (FID int PRIMARY KEY, FName nvarchar(40))"));
    exec(QStringLiteral("INSERT INTO T_Big SELECT a.i * 10000 + b.i * 1000 + c.i * 100 + d.i * 10 + e.i,"
                        " N'第' + CAST(a.i * 10000 + b.i * 1000 + c.i * 100 + d.i * 10 + e.i AS nvarchar(10)) + N'行'"
                        " FROM T_Digit a, T_Digit b, T_Digit c, T_Digit d, T_Digit e"));
    QVERIFY(signIn());

    TfrmSYS_SQL console;
    console.show();
    QApplication::setActiveWindow(&console);
    QVERIFY(QTest::qWaitForWindowActive(&console));
    console.edtSQL()->setPlainText(QStringLiteral("SELECT FID, FName FROM T_Big ORDER BY FID"));
    console.edtSQL()->setFocus();
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(console.edtSQL(), Qt::Key_F5);
    // The query runs on a connection of the console's own, off the window's thread.
    QVERIFY(QTest::qWaitFor([&console] { return !console.isRunning(); }, 60000));
    const qint64 firstRows = timer.elapsed();
    QVERIFY2(messages(boxes()).isEmpty(), qPrintable(messages(boxes()).join(QLatin1Char('\n'))));

    // Only what the grid shows has been read; the query stays open for the rest.
    RowCursorModel *model = console.resultModel();
    QVERIFY(model->rowCount() > 0);
    QVERIFY(model->rowCount() < 100000);
    QVERIFY(model->hasOpenCursor());
    QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("第0行"));

    // Another statement meanwhile, on the window's connection: the console's query goes on
    // reading its rows on its own connection.
    QVERIFY(Global().GetDBAccess()->ExecuteBatch({QStringLiteral("UPDATE T_Big SET FName = N'改' WHERE FID = 99999")}).has_value());
    while (model->canFetchMore({}))
        model->fetchMore({});
    qInfo().noquote() << "first rows after" << firstRows << "ms, all 100,000 after" << timer.elapsed() << "ms";
    QCOMPARE(model->rowCount(), 100000);
    QCOMPARE(model->index(54321, 0).data().toInt(), 54321);
    QCOMPARE(model->index(54321, 1).data().toString(), QStringLiteral("第54321行"));
    QCOMPARE(model->index(99999, 1).data().toString(), QStringLiteral("第99999行")); // read before the update
    QVERIFY(messages(boxes()).isEmpty());
    console.close();
    exec(QStringLiteral("DROP TABLE T_Big"));
    exec(QStringLiteral("DROP TABLE T_Digit"));
}

void tst_SqlServerWindows::consoleScriptStopsAtFailingBatch()
{
    for (const char *table : {"T_Before", "T_After"})
        exec(QStringLiteral("IF OBJECT_ID('%1') IS NOT NULL DROP TABLE %1").arg(QLatin1String(table)));
    QVERIFY(signIn());
    TfrmSYS_SQL console;
    console.show();
    QApplication::setActiveWindow(&console);
    QVERIFY(QTest::qWaitForWindowActive(&console));
    console.edtSQL()->setPlainText(QStringLiteral("CREATE TABLE T_Before (FID int, FName nvarchar(20))\n"
                                                  "go\n"
                                                  "INSERT INTO T_Before VALUES (1, N'螺丝');\n"
                                                  "INSERT INTO T_Before VALUES (2, N'螺母')\n"
                                                  "  GO  \n"
                                                  "SELEC 1\n"
                                                  "GO\n"
                                                  "CREATE TABLE T_After (FID int)\n"));
    QTest::mouseClick(console.findChild<QToolButton *>(QStringLiteral("btnRun")), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&console] { return !console.isRunning(); }, 60000));

    QCOMPARE(messages(boxes()), QStringList{QStringLiteral("脚本执行失败！")});
    QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM T_Before")).toInt(), 2);
    QCOMPARE(value(QStringLiteral("SELECT FName FROM T_Before WHERE FID = 2")).toString(), QStringLiteral("螺母"));
    QVERIFY(value(QStringLiteral("SELECT OBJECT_ID('T_After')")).isNull());
    QVERIFY(console.isVisible());
    console.close();
    exec(QStringLiteral("DROP TABLE T_Before"));
}

QTEST_MAIN(tst_SqlServerWindows)
#include "tst_sqlserverwindows.moc"
