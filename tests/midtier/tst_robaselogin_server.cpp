// The middle-tier login against the real application server: tarvo-appserver runs as a process
// on a real site (account sets 7 → A01/Sales and 9 → A02/Stock, each with 0001/admin, 0002 and
// 0003) with its patch service, and the window reaches it through the real packages — "ZQDB.BPL"
// with the middle-tier data access, tapped to record the calls, and "ZQCache.BPL" with the
// notice listener. Built twice: on the embedded engine, and on the sqlserver engine against the
// T-SQL server of TARVO_TEST_SQLSERVER (skipped without it).
#include "../appserver/AppServerFixture.h"
#include "Installation.h"
#include "RecordingDialogService.h"
#include "ServerProcess.h"
#include "TappedAccess.h"
#include "WidgetDriver.h"

#include "ufrmSYS_ROBaseChannel.h"
#include "ufrmSYS_ROBaseLogin.h"

#include "CacheService.h"
#include "ErrorHandlingApplication.h"
#include "Global.h"
#include "SqlLiteral.h"
#include "StringCodec.h"
#include "ZQAccountConfigure.h"
#include "ZQConfiguration.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

using Tarvo::DialogService;
using Tarvo::ErrorHandlingApplication;

using namespace WidgetDriver;
using namespace AppServerTest;

namespace {

const QString ClientVersion = QStringLiteral(TARVO_TEST_CLIENT_VERSION); // 1.0.0.1

QStringList entries(const QComboBox *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->itemText(i) + QLatin1Char('=') + list->itemData(i).toString();
    return texts;
}

} // namespace

class tst_ROBaseLoginServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void listAndProfile_data();
    void listAndProfile();
    void channelDialog_data();
    void channelDialog();
    void unreachableAtShow();
    void refusals_data();
    void refusals();
    void connectionKeptOrReopened_data();
    void connectionKeptOrReopened();
    void successfulLogin();
    void earlierFormPassword();

private:
    std::unique_ptr<TfrmSYS_ROBaseLogin> showLogin();
    QComboBox *list(QWidget *login) { return control<QComboBox>(login, QStringLiteral("cbbList")); }
    QLabel *version(QWidget *login) { return control<QLabel>(login, QStringLiteral("lblVersion")); }
    QString channelString() const
    {
        return QStringLiteral("Host=127.0.0.1;Port=%1;Organ=%2;OrganPass=%3")
            .arg(m_server->channelPort())
            .arg(Organisation, Pass);
    }
    // The version row of account set `key`'s options.
    bool setDatabaseVersion(int key, const QString &version);

    TestServer m_sql;
    std::unique_ptr<ServerSite> m_site;
    std::unique_ptr<ServerProcess> m_server;
    quint16 m_userPort = 0;
    quint16 m_patchPort = 0;
    bool m_stockVersionChanged = false;

    std::unique_ptr<Installation> m_workstation;
    std::unique_ptr<ScopedDialogRecorder> m_dialogs;
    std::shared_ptr<TappedAccess> m_access;
};

void tst_ROBaseLoginServer::initTestCase()
{
#ifdef TARVO_TEST_ENGINE_SQLSERVER
    TARVO_REQUIRE_SQLSERVER(m_sql);
    m_site = std::make_unique<ServerSite>(ServerSite::Engine::SqlServer, &m_sql);
#else
    m_site = std::make_unique<ServerSite>(ServerSite::Engine::Embedded);
#endif
    QVERIFY2(m_site->error().isEmpty(), qPrintable(m_site->error()));
    {
        // Stock's 0002 works in a department, and Stock names its company.
        const auto stock = m_site->openAccountSet(9);
        QVERIFY(stock);
        for (const QString &sql :
             {QStringLiteral("INSERT INTO T_BI_Department VALUES (5, 'D5', N'仓储部')"),
              QStringLiteral("UPDATE T_SYS_User SET FDeptID = 5 WHERE FNumber = '0002'"),
              QStringLiteral(
                  "UPDATE T_SYS_ProFile SET FValue = N'星辰仓储' WHERE FKey = 'CompanyName'")}) {
            const Tarvo::Result<> done = stock->execute(sql);
            QVERIFY2(done, qPrintable(Tarvo::errorOf(done)));
        }
    }
    {
        // Ports of this run's own, so that nothing else on the machine answers.
        QTcpServer channel, user, patch;
        QVERIFY(channel.listen(QHostAddress::LocalHost) && user.listen(QHostAddress::LocalHost)
                && patch.listen(QHostAddress::LocalHost));
        m_userPort = user.serverPort();
        m_patchPort = patch.serverPort();
        QSettings ini(m_site->configFile(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Server/ChannelPort"), channel.serverPort());
        ini.setValue(QStringLiteral("Server/UserPort"), m_userPort);
        ini.setValue(QStringLiteral("Server/PatchPort"), m_patchPort);
    }
    m_server = std::make_unique<ServerProcess>(m_site->configFile());
}

void tst_ROBaseLoginServer::cleanupTestCase()
{
    m_server.reset();
    m_site.reset();
}

void tst_ROBaseLoginServer::init()
{
    // The server announces the client's own version unless a test says otherwise.
    m_server->announce(ClientVersion);
    const QString started = m_server->start();
    QVERIFY2(started.isEmpty(), qPrintable(started));

    // A workstation of the site in middle-tier mode, pointed at the server.
    m_workstation = std::make_unique<Installation>();
    m_dialogs = std::make_unique<ScopedDialogRecorder>();
    TZQConfiguration &configuration = Global().GetConfiguration();
    const QSettings server(m_site->configFile(), QSettings::IniFormat);
    configuration.SetNodeValue(QStringLiteral("Security/SiteKey"),
                               server.value(QStringLiteral("Security/SiteKey")).toString());
    configuration.SetNodeValue(QStringLiteral("ConnectMode"), QStringLiteral("1002"));
    configuration.SetNodeValue(QStringLiteral("Version"), ClientVersion);
    configuration.SetNodeValue(QStringLiteral("UserPort"), QString::number(m_userPort));
    configuration.SetNodeValue(QStringLiteral("PatchPort"), QString::number(m_patchPort));
    configuration.SetConStr(channelString());
    // The login window's own load of the package finds it loaded and keeps the tap in place.
    Global().Load(Global().GetAppPath() + QStringLiteral("ZQDB.BPL"));
    m_access = std::make_shared<TappedAccess>(Global().GetDBAccess());
    Global().SetDBAccess(m_access);
}

void tst_ROBaseLoginServer::cleanup()
{
    if (const auto cache = Global().GetCacheService()) {
        if (auto listener = qobject_cast<ICacheListener *>(cache->GetObject()))
            listener->Stop();
    }
    m_access->SetConnected(false);
    m_access.reset();
    m_dialogs.reset();
    m_workstation.reset();
    if (m_stockVersionChanged) {
        QVERIFY(setDatabaseVersion(9, ClientVersion));
        m_stockVersionChanged = false;
    }
}

bool tst_ROBaseLoginServer::setDatabaseVersion(int key, const QString &version)
{
    const auto database = m_site->openAccountSet(key);
    return database
           && database
                  ->execute(QStringLiteral(
                                "UPDATE T_SYS_ProFile SET FValue = '%1' WHERE FKey = 'VERSION'")
                                .arg(version))
                  .has_value();
}

std::unique_ptr<TfrmSYS_ROBaseLogin> tst_ROBaseLoginServer::showLogin()
{
    auto login = std::make_unique<TfrmSYS_ROBaseLogin>();
    login->show();
    return login;
}

void tst_ROBaseLoginServer::listAndProfile_data()
{
    QTest::addColumn<QString>("account"); // the profile's; empty: none stored
    QTest::addColumn<QString>("selected");
    QTest::newRow("A02|Stock") << "A02|Stock"
                               << "A02|Stock";
    QTest::newRow("other letter case") << "a02|STOCK"
                                       << "A02|Stock";
    QTest::newRow("leading text") << "A0"
                                  << "A01|Sales";
    QTest::newRow("no match") << "B01|Other"
                              << "";
    QTest::newRow("none stored: the first") << ""
                                            << "A01|Sales";
}

// The server's account sets as Number|Name with their keys, in its order; the stored profile
// selects its entry and fills the user number; the version its patch service announces.
void tst_ROBaseLoginServer::listAndProfile()
{
    QFETCH(QString, account);
    QFETCH(QString, selected);
    TZQAccountConfiguration profile;
    profile.setAccount(account);
    profile.setUser(QStringLiteral("0042"));

    auto login = showLogin();
    QCOMPARE(entries(list(login.get())), QStringList({"A01|Sales=7", "A02|Stock=9"}));
    QVERIFY(!list(login.get())->isEditable());
    QCOMPARE(list(login.get())->currentText(), selected);
    QCOMPARE(field(login.get(), QStringLiteral("edtFUser"))->text(), QStringLiteral("0042"));
    QCOMPARE(version(login.get())->text(), ClientVersion);
    QCOMPARE(login->focusWidget()->objectName(), QStringLiteral("edtFPassWord"));
    QCOMPARE(login->windowTitle(), QStringLiteral("系统登录"));
    // Connected with the stored channel string when the window shows.
    QCOMPARE(m_access->calls,
             QStringList({"SetConnected(false)",
                          "SetConnectionString(" + channelString() + ")",
                          "SetConnected(true)",
                          "GetAccounts"}));
    QVERIFY((**m_dialogs).boxes.isEmpty());
}

void tst_ROBaseLoginServer::channelDialog_data()
{
    QTest::addColumn<QString>("button"); // closes the channel dialog
    QTest::addColumn<bool>("deadPort");  // the dialog is given a port where nobody listens
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("announced");
    QTest::addColumn<QString>("user");
    QTest::newRow("OK, connected")
        << "btnLogin" << false << QStringList{"A01|Sales=7", "A02|Stock=9"} << "1.0.0.3"
        << "0001";
    QTest::newRow("cancel, still connected")
        << "btnCancel" << false << QStringList{"A01|Sales=7", "A02|Stock=9"} << "1.0.0.3"
        << "0001";
    QTest::newRow("OK, nobody at the port") << "btnLogin" << true << QStringList() << ""
                                            << "0042";
}

// After "高级选项" the window asks for the connection whatever the dialog returned: with one it
// lists the account sets again with nothing selected, starts again at user 0001 and asks the
// patch service again; without one it empties the list and the version, and the user number
// keeps its text. The password and the profile are left alone.
void tst_ROBaseLoginServer::channelDialog()
{
    QFETCH(QString, button);
    QFETCH(bool, deadPort);
    QFETCH(QStringList, listed);
    QFETCH(QString, announced);
    QFETCH(QString, user);
    TZQAccountConfiguration profile;
    profile.setAccount(QStringLiteral("A02|Stock"));
    profile.setUser(QStringLiteral("0042"));
    auto login = showLogin();
    QCOMPARE(list(login.get())->currentText(), QStringLiteral("A02|Stock"));
    QCOMPARE(version(login.get())->text(), ClientVersion);
    field(login.get(), QStringLiteral("edtFPassWord"))->setText(QStringLiteral("typed"));
    m_server->announce(QStringLiteral("1.0.0.3")); // taken at the next exchange

    quint16 nobody = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        nobody = probe.serverPort();
    }
    bool answered = false;
    QTimer::singleShot(0, this, [&] {
        auto dialog = qobject_cast<TfrmSYS_ROBaseChannel *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        answered = true;
        if (deadPort)
            replaceText(field(dialog, QStringLiteral("edtPort")), QString::number(nobody));
        click(dialog, button);
    });
    QTest::mouseClick(control<QLabel>(login.get(), QStringLiteral("lblOption")), Qt::LeftButton);
    QVERIFY(answered);

    QCOMPARE(entries(list(login.get())), listed);
    QCOMPARE(list(login.get())->currentIndex(), -1);
    QCOMPARE(version(login.get())->text(), announced);
    QCOMPARE(field(login.get(), QStringLiteral("edtFUser"))->text(), user);
    QCOMPARE(field(login.get(), QStringLiteral("edtFPassWord"))->text(), QStringLiteral("typed"));
    QCOMPARE(TZQAccountConfiguration().User(), QStringLiteral("0042"));
    QCOMPARE(TZQAccountConfiguration().Account(), QStringLiteral("A02|Stock"));
    QVERIFY((**m_dialogs).boxes.isEmpty());
}

// No server at show: the list and the version stay empty and nothing is said; the patch gate
// lets the empty version pass and the login asks for an account set.
void tst_ROBaseLoginServer::unreachableAtShow()
{
    m_server->stop();
    auto login = showLogin();
    QCOMPARE(list(login.get())->count(), 0);
    QCOMPARE(version(login.get())->text(), QString());
    QVERIFY((**m_dialogs).boxes.isEmpty());

    field(login.get(), QStringLiteral("edtFPassWord"))->setText(QStringLiteral("admin"));
    click(login.get(), QStringLiteral("btnLogin"));
    QCOMPARE(messages((**m_dialogs)), QStringList({"账套不能为空，请选择！"}));
    QCOMPARE((**m_dialogs).boxes[0].caption, QStringLiteral("提示"));
    QCOMPARE(login->focusWidget(), list(login.get()));
}

void tst_ROBaseLoginServer::refusals_data()
{
    QTest::addColumn<QString>("announced"); // by the patch service; empty: nothing
    QTest::addColumn<QString>("userNumber");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("serverGone");      // stopped after the window showed
    QTest::addColumn<QString>("stockVersion"); // Stock's database version; empty: as made
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("focus"); // control that holds the focus after; empty: unchanged

    const QString admin = QStringLiteral("admin");
    QTest::newRow("newer version announced, even without a user number")
        << "1.0.0.2"
        << ""
        << "A02|Stock" << admin << false << ""
        << "当前版本获有补丁未下载，无法继续操作！"
        << "提示"
        << "";
    QTest::newRow("same version announced") << "1.0.0.1"
                                            << ""
                                            << "A02|Stock" << admin << false << ""
                                            << "用户名称不能为空，请重新输入！"
                                            << "提示"
                                            << "edtFUser";
    QTest::newRow("older version announced") << "1.0.0.0"
                                             << "   "
                                             << "A02|Stock" << admin << false << ""
                                             << "用户名称不能为空，请重新输入！"
                                             << "提示"
                                             << "edtFUser";
    QTest::newRow("nothing announced") << ""
                                       << ""
                                       << "A02|Stock" << admin << false << ""
                                       << "用户名称不能为空，请重新输入！"
                                       << "提示"
                                       << "edtFUser";
    QTest::newRow("no account set") << "1.0.0.1"
                                    << "0001"
                                    << "" << admin << false << ""
                                    << "账套不能为空，请选择！"
                                    << "提示"
                                    << "cbbList";
    QTest::newRow("server gone") << "1.0.0.1"
                                 << "0001"
                                 << "A02|Stock" << admin << true << ""
                                 << "服务器连接失败，请与管理员联系！"
                                 << "错误"
                                 << "";
    QTest::newRow("database newer") << "1.0.0.1"
                                    << "0001"
                                    << "A02|Stock" << admin << false << "1.0.0.2"
                                    << "客户端版本与数据库版本不一致，无法继续操作！"
                                    << "提示"
                                    << "";
    QTest::newRow("wrong password") << "1.0.0.1"
                                    << "0001"
                                    << "A02|Stock"
                                    << "Admin" << false << ""
                                    << "用户名称或密码不正确，请重新输入！"
                                    << "提示"
                                    << "";
    QTest::newRow("number with blanks") << "1.0.0.1"
                                        << " 0001 "
                                        << "A02|Stock" << admin << false << ""
                                        << "用户名称或密码不正确，请重新输入！"
                                        << "提示"
                                        << "";
}

// Each refusal with its message, caption, icon and focus; the window stays open with the edits as
// they were, and nothing is loaded. The patch gate comes before any check of the input and asks
// the server nothing.
void tst_ROBaseLoginServer::refusals()
{
    QFETCH(QString, announced);
    QFETCH(QString, userNumber);
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(bool, serverGone);
    QFETCH(QString, stockVersion);
    QFETCH(QString, message);
    QFETCH(QString, caption);
    QFETCH(QString, focus);
    m_server->announce(announced);
    if (!stockVersion.isEmpty()) {
        m_stockVersionChanged = true;
        QVERIFY(setDatabaseVersion(9, stockVersion));
    }

    auto login = showLogin();
    QCOMPARE(version(login.get())->text(), announced);
    list(login.get())->setCurrentIndex(list(login.get())->findText(account));
    field(login.get(), QStringLiteral("edtFUser"))->setText(userNumber);
    field(login.get(), QStringLiteral("edtFPassWord"))->setText(password);
    if (serverGone) {
        m_server->stop();
        QTRY_VERIFY(!m_access->GetConnected()); // as soon as the workstation notices
    }
    m_access->calls.clear();
    QWidget *focusBefore = login->focusWidget();
    QCOMPARE(focusBefore->objectName(), QStringLiteral("edtFPassWord"));
    QTest::keyClick(focusBefore, Qt::Key_Return); // the default button

    const RecordingDialogService &dialogs = **m_dialogs;
    QCOMPARE(dialogs.boxes.size(), 1);
    QCOMPARE(dialogs.boxes[0].message, message);
    QCOMPARE(dialogs.boxes[0].caption, caption);
    QCOMPARE(dialogs.boxes[0].kind,
             caption == QStringLiteral("错误") ? DialogService::Kind::Error
                                               : DialogService::Kind::Hint);
    QVERIFY(!dialogs.boxes[0].underBusyCursor);
    QVERIFY(!QGuiApplication::overrideCursor());
    QCOMPARE(login->result(), 0);
    QVERIFY(login->isVisible());
    QCOMPARE(login->focusWidget()->objectName(),
             focus.isEmpty() ? QStringLiteral("edtFPassWord") : focus);
    QCOMPARE(field(login.get(), QStringLiteral("edtFUser"))->text(), userNumber);
    QCOMPARE(field(login.get(), QStringLiteral("edtFPassWord"))->text(), password);
    QCOMPARE(TappedAccess::loadedPackages(), QStringList({"ZQDB.BPL"}));
    if (serverGone) {
        // The account set was chosen before the connection was tried again.
        QCOMPARE(m_access->calls,
                 QStringList({"SetAccountID(9)",
                              "SetConnectionString(" + channelString() + ")",
                              "SetConnected(true)"}));
    } else if (!focus.isEmpty() || message.startsWith(QStringLiteral("当前版本"))) {
        QCOMPARE(m_access->calls, QStringList()); // refused before the server was asked anything
    } else {
        QCOMPARE(m_access->calls.first(), QStringLiteral("SetAccountID(9)"));
    }
}

void tst_ROBaseLoginServer::connectionKeptOrReopened_data()
{
    QTest::addColumn<bool>("restarted"); // the server, after the window showed
    QTest::addColumn<bool>("reopened");
    QTest::newRow("up: kept") << false << false;
    QTest::newRow("restarted: reopened, not closed first") << true << true;
}

// The connection made at show serves the login; only when it has dropped is it opened again
// with the channel string, without closing it first.
void tst_ROBaseLoginServer::connectionKeptOrReopened()
{
    QFETCH(bool, restarted);
    QFETCH(bool, reopened);
    auto login = showLogin();
    list(login.get())->setCurrentIndex(1);
    field(login.get(), QStringLiteral("edtFPassWord"))->setText(QStringLiteral("admin"));
    if (restarted) {
        m_server->stop();
        QTRY_VERIFY(!m_access->GetConnected());
        const QString started = m_server->start();
        QVERIFY2(started.isEmpty(), qPrintable(started));
    }
    m_access->calls.clear();
    click(login.get(), QStringLiteral("btnLogin"));
    QVERIFY2((**m_dialogs).boxes.isEmpty(),
             qPrintable(messages((**m_dialogs)).join(QLatin1Char('\n'))));
    QCOMPARE(login->result(), 1);
    const qsizetype firstStatement = m_access->calls.indexOf(QStringLiteral("GetValue"));
    QVERIFY(firstStatement > 0);
    QCOMPARE(m_access->calls.first(), QStringLiteral("SetAccountID(9)"));
    const QStringList connecting
        = reopened
              ? QStringList{"SetConnectionString(" + channelString() + ")", "SetConnected(true)"}
              : QStringList();
    QCOMPARE(m_access->calls.mid(1, firstStatement - 1), connecting);
}

// A02|Stock chosen: the server selects 9, so the user is Stock's 0002; the profile keeps the
// entry, the current account the name after the bar; "ZQCache.BPL" first, then the listener is
// started — the server takes it, which it does only for the channel's client identifier on its
// user port — and the settings are read, then the business packages are loaded in their order.
void tst_ROBaseLoginServer::successfulLogin()
{
    {
        auto login = showLogin();
        list(login.get())
            ->setCurrentIndex(list(login.get())->findText(QStringLiteral("A02|Stock")));
        replaceText(field(login.get(), QStringLiteral("edtFUser")), QStringLiteral("0002"));
        typeText(field(login.get(), QStringLiteral("edtFPassWord")), UserPassword);
        m_access->calls.clear();
        click(login.get(), QStringLiteral("btnLogin"));
        QVERIFY2((**m_dialogs).boxes.isEmpty(),
                 qPrintable(messages((**m_dialogs)).join(QLatin1Char('\n'))));
        QCOMPARE(login->result(), 1);
        QVERIFY(!login->isVisible());
    }
    QCOMPARE(m_access->calls.first(), QStringLiteral("SetAccountID(9)"));
    QCOMPARE(Global().GetUser().Name, StockUser); // 0002 of Sales is another person
    QCOMPARE(Global().GetUser().Number, QStringLiteral("0002"));
    QCOMPARE(Global().GetUser().DeptName, QStringLiteral("仓储部"));
    QCOMPARE(Global().GetCompany().CompanyName, QStringLiteral("星辰仓储"));
    QCOMPARE(TZQAccountConfiguration().Account(), QStringLiteral("A02|Stock"));
    QCOMPARE(TZQAccountConfiguration().User(), QStringLiteral("0002"));
    QCOMPARE(Global().GetAccount().Name, QStringLiteral("Stock"));

    QCOMPARE(TappedAccess::loadedPackages(),
             QStringList({"ZQDB.BPL",
                          "ZQCache.BPL",
                          "ZQBusinessMgr.BPL",
                          "ZQCacheMgr.BPL",
                          "ZQBillCommon.BPL"}));
    // The version and user queries before the cache package, the two settings queries with the
    // cache package loaded and no business package yet.
    QStringList loaded;
    for (const QString &line : std::as_const(m_access->statements))
        loaded << line.section(QLatin1Char(' '), 0, 1);
    QCOMPARE(loaded,
             QStringList({"GetValue [ZQDB.BPL]",
                          "OpenDataSet [ZQDB.BPL]",
                          "OpenDataSet [ZQDB.BPL,ZQCache.BPL]",
                          "OpenDataSet [ZQDB.BPL,ZQCache.BPL]"}));
    QVERIFY(m_access->statements[2].contains(QStringLiteral("T_SYS_ProFile WHERE FCategory=")));
    QVERIFY(m_access->statements[3].contains(QStringLiteral("FCategory='IC'")));
    QObject *cache = Global().GetCacheService()->GetObject();
    QTRY_VERIFY_WITH_TIMEOUT(cache->property("listening").toBool(), 10000);

    // The next start offers the same user and account set.
    auto next = showLogin();
    QCOMPARE(field(next.get(), QStringLiteral("edtFUser"))->text(), QStringLiteral("0002"));
    QCOMPARE(list(next.get())->currentText(), QStringLiteral("A02|Stock"));
}

// A password an earlier version stored: the login's second run of the user query, with that
// form's literal, is the user query to the server too, and signs the user in.
void tst_ROBaseLoginServer::earlierFormPassword()
{
    const QSettings server(m_site->configFile(), QSettings::IniFormat);
    const Tarvo::StringCodec codec(server.value(QStringLiteral("Security/SiteKey")).toByteArray());
    const auto setStored = [&](const QString &code) {
        const auto stock = m_site->openAccountSet(9);
        return stock
               && stock
                      ->execute(
                          QStringLiteral("UPDATE T_SYS_User SET FSID = %1 WHERE FNumber = '0002'")
                              .arg(Tarvo::Sql::quoted(code)))
                      .has_value();
    };
    QVERIFY(setStored(codec.encodeLegacy(UserPassword)));
    const auto restore = qScopeGuard([&] { setStored(codec.encode(UserPassword)); });

    auto login = showLogin();
    list(login.get())->setCurrentIndex(list(login.get())->findText(QStringLiteral("A02|Stock")));
    replaceText(field(login.get(), QStringLiteral("edtFUser")), QStringLiteral("0002"));
    typeText(field(login.get(), QStringLiteral("edtFPassWord")), UserPassword);
    m_access->statements.clear();
    click(login.get(), QStringLiteral("btnLogin"));
    QVERIFY2((**m_dialogs).boxes.isEmpty(),
             qPrintable(messages((**m_dialogs)).join(QLatin1Char('\n'))));
    QCOMPARE(login->result(), 1);
    QCOMPARE(Global().GetUser().Name, StockUser);
    QStringList userQueries;
    for (const QString &line : std::as_const(m_access->statements)) {
        if (line.contains(QStringLiteral("FPrimarygroupName")))
            userQueries << line;
    }
    QCOMPARE(userQueries.size(), 2);
    QVERIFY(userQueries[0].contains(codec.encode(UserPassword)));
    QVERIFY(userQueries[1].contains(codec.encodeLegacy(UserPassword)));
}

int main(int argc, char *argv[])
{
    ErrorHandlingApplication app(argc, argv);
    tst_ROBaseLoginServer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_robaselogin_server.moc"
