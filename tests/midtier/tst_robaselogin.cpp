// The middle-tier login window driven through its controls, over a scripted application server
// whose account sets are real ones on the embedded engine, with the real packages: what only a
// script can bring about — errors raised by single calls, a refused selection, patch services
// that break the exchange — the order of the calls to the cache listener, a bar in an account
// set's number, the upgrade link and closing without signing in. The login against the real
// application server is tst_robaselogin_server.
#include "MidTierFixture.h"
#include "QueuedInput.h"
#include "RecordingCacheService.h"
#include "ScriptedPatchServer.h"
#include "WidgetDriver.h"

#include "ufrmSYS_ROBaseChannel.h"
#include "ufrmSYS_ROBaseLogin.h"

#include "RegisteredStartupWindows.h"
#include "ShellForms.h"
#include "StartupSequence.h"

#include "ErrorHandlingApplication.h"
#include "PatchService.h"
#include "Platform.h"
#include "ZQAccountConfigure.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

using namespace WidgetDriver;
using Tarvo::ErrorHandlingApplication;
using Tarvo::Platform;
using Tarvo::Patch::PatchService;
using Tarvo::Startup::RegisteredStartupWindows;
using Tarvo::Startup::registerShellForms;
using Tarvo::Startup::StartupSequence;

Q_DECLARE_METATYPE(QList<ScriptedPatchServer::Step>)

namespace {

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QStringList entries(const QComboBox *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->itemText(i) + QLatin1Char('=') + list->itemData(i).toString();
    return texts;
}

// Records what the login asks of the system.
class RecordingPlatform final : public Platform
{
public:
    QStringList opened;
    bool shellOpen(const QString &file, const QString &parameters) override
    {
        opened << file + QLatin1Char('|') + parameters;
        return true;
    }
};

} // namespace

class tst_ROBaseLogin : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void errorsAtShow_data();
    void errorsAtShow();
    void patchCheckAtShow_data();
    void patchCheckAtShow();
    void inputHeldBackDuringPatchCheck();
    void selectionRefusedByServer();
    void listenerStartedBeforeLoaders();
    void barInNumber();
    void versionLinkStartsUpgrader_data();
    void versionLinkStartsUpgrader();
    void upgraderEndsTheProgram();
    void closedWithoutSigningIn_data();
    void closedWithoutSigningIn();

private:
    std::unique_ptr<TfrmSYS_ROBaseLogin> showLogin();
    QComboBox *list(QWidget *login) { return control<QComboBox>(login, QStringLiteral("cbbList")); }
    QLabel *version(QWidget *login) { return control<QLabel>(login, QStringLiteral("lblVersion")); }
    // The patch service beside the server, announcing `newest`.
    void announce(const QString &newest);
    // Sales (key 7, A01) and Stock (key 9, A02), each with administrator 0001 / admin.
    void offerSalesAndStock();

    std::unique_ptr<MidTierFixture> m_fixture;
    std::unique_ptr<PatchService> m_patchService;
    ScriptedServer &server() { return *m_fixture->server; }
    RecordingDialogService &dialogs() { return *m_fixture->dialogs; }
};

void tst_ROBaseLogin::init()
{
    m_fixture = std::make_unique<MidTierFixture>();
    // Ports of our own, so that nothing else on the machine answers.
    Global().GetConfiguration().SetNodeValue(QStringLiteral("PatchPort"),
                                             QString::number(freePort()));
    Global().GetConfiguration().SetNodeValue(QStringLiteral("UserPort"),
                                             QString::number(freePort()));
}

void tst_ROBaseLogin::cleanup()
{
    m_patchService.reset();
    m_fixture.reset();
}

std::unique_ptr<TfrmSYS_ROBaseLogin> tst_ROBaseLogin::showLogin()
{
    auto login = std::make_unique<TfrmSYS_ROBaseLogin>();
    login->show();
    return login;
}

void tst_ROBaseLogin::announce(const QString &newest)
{
    m_patchService = std::make_unique<PatchService>(newest);
    QVERIFY(m_patchService->listen(QHostAddress::LocalHost));
    Global().GetConfiguration().SetNodeValue(QStringLiteral("PatchPort"),
                                             QString::number(m_patchService->serverPort()));
}

void tst_ROBaseLogin::offerSalesAndStock()
{
    QString error;
    QVERIFY2(m_fixture->addAccountSet(QStringLiteral("Sales"), QStringLiteral("sales"), &error),
             qPrintable(error));
    QVERIFY2(m_fixture->addAccountSet(QStringLiteral("Stock"), QStringLiteral("stock"), &error),
             qPrintable(error));
    server().offer(7, QStringLiteral("A01"), QStringLiteral("Sales"), QStringLiteral("sales"));
    server().offer(9, QStringLiteral("A02"), QStringLiteral("Stock"), QStringLiteral("stock"));
}

void tst_ROBaseLogin::errorsAtShow_data()
{
    QTest::addColumn<QString>("raisingCall");
    QTest::addColumn<QStringList>("shown"); // error boxes
    QTest::newRow("closing") << "SetConnected(false)" << QStringList();
    QTest::newRow("handing over the string")
        << "SetConnectionString(Host=127.0.0.1;Port=8095;Organ=HQ;OrganPass=secret)"
        << QStringList();
    QTest::newRow("opening") << "SetConnected(true)" << QStringList();
    // Reading the list is no longer connecting: its error reaches the general error handling.
    QTest::newRow("listing") << "GetAccounts" << QStringList{"中间层服务器处理 GetAccounts 时出错"};
}

void tst_ROBaseLogin::errorsAtShow()
{
    QFETCH(QString, raisingCall);
    QFETCH(QStringList, shown);
    offerSalesAndStock();
    server().raiseOn = raisingCall;
    auto login = showLogin();
    QCOMPARE(messages(dialogs()), shown);
    QVERIFY(login->isVisible());
    QCOMPARE(list(login.get())->count(), 0);
    QCOMPARE(version(login.get())->text(), QString());
}

void tst_ROBaseLogin::patchCheckAtShow_data()
{
    using S = ScriptedPatchServer;
    QTest::addColumn<QList<S::Step>>("script");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QByteArray>("sent");
    const QByteArray asked = "203\r\n" + S::int32(7) + "1.0.0.1" + S::int32(128);
    QTest::newRow("1.0.0.2 announced")
        << QList<S::Step>{S::readLine(),
                          S::send("301 x\r\n"),
                          S::read(15),
                          S::send("305 x\r\n" + S::int32(7) + "1.0.0.2" + "302 x\r\n")}
        << "1.0.0.2" << asked;
    QTest::newRow("nothing announced")
        << QList<S::Step>{S::readLine(), S::send("303 x\r\n302 x\r\n")} << ""
        << QByteArray("203\r\n");
    QTest::newRow("refused") << QList<S::Step>{S::readLine(), S::send("500 x\r\n")} << ""
                             << QByteArray("203\r\n");
    // The window takes input again once the read time-out is used up.
    QTest::newRow("silent") << QList<S::Step>{S::readLine(), S::staySilent()} << ""
                            << QByteArray("203\r\n");
}

void tst_ROBaseLogin::patchCheckAtShow()
{
    QFETCH(QList<ScriptedPatchServer::Step>, script);
    QFETCH(QString, shown);
    QFETCH(QByteArray, sent);
    offerSalesAndStock();
    ScriptedPatchServer service(script);
    Global().GetConfiguration().SetNodeValue(QStringLiteral("PatchPort"),
                                             QString::number(service.port()));
    auto login = showLogin();
    QCOMPARE(version(login.get())->text(), shown);
    QCOMPARE(service.received(), sent); // on the channel's host and the patch port
    QVERIFY(service.clientClosed());    // the window ended the exchange, also with a silent service
    QVERIFY(dialogs().boxes.isEmpty());
    QVERIFY(!QGuiApplication::overrideCursor());
    QCOMPARE(entries(list(login.get())).size(), 2);
}

// A click on 取消 and a key typed while the patch check after "高级选项" waits on a held service
// change nothing in the middle of the check: the window stays open and the password as it was
// until the check is over and the version shows. They are held back, not lost: then the key is
// typed and 取消 closes the window.
void tst_ROBaseLogin::inputHeldBackDuringPatchCheck()
{
    using S = ScriptedPatchServer;
    offerSalesAndStock();
    auto login = showLogin(); // the check at show finds nobody on its port
    QVERIFY(QTest::qWaitForWindowActive(login.get()));
    QLineEdit *password = field(login.get(), QStringLiteral("edtFPassWord"));
    password->setFocus();
    QTRY_VERIFY(password->hasFocus());

    auto release = std::make_shared<QSemaphore>();
    ScriptedPatchServer service({S::readLine(),
                                 S::send("301 x\r\n"),
                                 S::read(15),
                                 S::holdUntil(release),
                                 S::send("305 x\r\n" + S::int32(7) + "1.0.0.2" + "302 x\r\n")});
    Global().GetConfiguration().SetNodeValue(QStringLiteral("PatchPort"),
                                             QString::number(service.port()));

    // The key first: the click moves the focus to the button.
    const auto sendInput = [&] {
        QueuedInput::typeKey(login.get(), Qt::Key_X, QStringLiteral("x"));
        QueuedInput::click(control<QPushButton>(login.get(), QStringLiteral("btnCancel")));
    };
    bool inputSent = false;
    int turnsAfterInput = 0;
    bool openWhileHeld = false;
    QString passwordWhileHeld;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        // The channel settings, left with 取消; then the check runs.
        if (auto channel
            = qobject_cast<TfrmSYS_ROBaseChannel *>(QApplication::activeModalWidget())) {
            channel->reject();
        } else if (service.holding() && !inputSent) {
            sendInput();
            inputSent = true;
        } else if (inputSent && ++turnsAfterInput == 20) {
            openWhileHeld = login->isVisible() && login->result() == 0;
            passwordWhileHeld = password->text();
            release->release();
        }
    });
    watch.start(5);
    QTest::mouseClick(control<QLabel>(login.get(), QStringLiteral("lblOption")), Qt::LeftButton);
    watch.stop();

    QVERIFY(inputSent);
    QVERIFY(openWhileHeld);
    QCOMPARE(passwordWhileHeld, QString());
    QCOMPARE(version(login.get())->text(), QStringLiteral("1.0.0.2"));
    QTRY_COMPARE(password->text(), QStringLiteral("x"));
    QTRY_COMPARE(login->result(), 2);
    QVERIFY(!login->isVisible());
}

// A server that refuses the chosen account set: the login does not go on with whatever the
// session had selected before.
void tst_ROBaseLogin::selectionRefusedByServer()
{
    offerSalesAndStock();
    auto login = showLogin();
    list(login.get())->setCurrentIndex(0); // Sales
    field(login.get(), QStringLiteral("edtFPassWord"))->setText(QStringLiteral("wrong"));
    click(login.get(), QStringLiteral("btnLogin"));
    QCOMPARE(messages(dialogs()),
             QStringList({"用户名称或密码不正确，请重新输入！"})); // Sales is selected now

    server().refuseSelection = QStringLiteral("账套已停用");
    list(login.get())->setCurrentIndex(1); // Stock
    field(login.get(), QStringLiteral("edtFPassWord"))->setText(QStringLiteral("admin"));
    server().calls.clear();
    click(login.get(), QStringLiteral("btnLogin"));
    QCOMPARE(dialogs().boxes.size(), 2);
    QCOMPARE(dialogs().boxes[1].message, QStringLiteral("无法选择账套“A02|Stock”：账套已停用"));
    QCOMPARE(dialogs().boxes[1].caption, QStringLiteral("错误"));
    QCOMPARE(server().calls, QStringList({"SetAccountID(9)", "SetAccountID(9)"}));
    QCOMPARE(login->result(), 0);
    QCOMPARE(server().selectedAccount, 7);
}

// The listener is told the channel's identifier, its host and the user port, and started, before
// the settings are read.
void tst_ROBaseLogin::listenerStartedBeforeLoaders()
{
    offerSalesAndStock();
    server().channel = {QStringLiteral("appserver.example"),
                        QByteArray::fromHex("0f0e0d0c0b0a09080706050403020100")};
    // The cache package is in place already; its service is one that records what it is told.
    Global().Load(Global().GetAppPath() + QStringLiteral("ZQCache.BPL"));
    auto cache = std::make_shared<RecordingCacheService>();
    Global().SetCacheService(cache);
    QStringList log;
    cache->object.log = &log;
    server().log = &log;

    auto login = showLogin();
    list(login.get())->setCurrentIndex(0);
    field(login.get(), QStringLiteral("edtFPassWord"))->setText(QStringLiteral("admin"));
    click(login.get(), QStringLiteral("btnLogin"));
    QCOMPARE(login->result(), 1);

    QStringList calls;
    for (const QString &line : std::as_const(log))
        calls << line.section(QLatin1Char(' '), 0, 0);
    const int port = Global().GetConfiguration().GetUserPort();
    QCOMPARE(calls,
             QStringList({"GetValue",
                          "OpenDataSet",
                          "SetClientID(0f0e0d0c0b0a09080706050403020100)",
                          "SetHost(appserver.example)",
                          QStringLiteral("SetPort(%1)").arg(port),
                          "Start",
                          "OpenDataSet",
                          "OpenDataSet"}));
    QVERIFY(log.last().contains(QStringLiteral("FCategory='IC'")));
}

// The current account's name starts after the first bar, a bar in the number included.
void tst_ROBaseLogin::barInNumber()
{
    QString error;
    QVERIFY2(m_fixture->addAccountSet(QStringLiteral("Main"), QStringLiteral("main"), &error),
             qPrintable(error));
    server().offer(5, QStringLiteral("A|1"), QStringLiteral("Main"), QStringLiteral("main"));
    auto login = showLogin();
    QCOMPARE(entries(list(login.get())), QStringList({"A|1|Main=5"}));
    list(login.get())->setCurrentIndex(0);
    field(login.get(), QStringLiteral("edtFPassWord"))->setText(QStringLiteral("admin"));
    click(login.get(), QStringLiteral("btnLogin"));
    QCOMPARE(login->result(), 1);
    QCOMPARE(Global().GetAccount().Name, QStringLiteral("1|Main"));
    QCOMPARE(TZQAccountConfiguration().Account(), QStringLiteral("A|1|Main"));
}

void tst_ROBaseLogin::versionLinkStartsUpgrader_data()
{
    QTest::addColumn<QString>("upgrader"); // what stands at ZQUpgrade.exe
    QTest::addColumn<bool>("started");
    QTest::newRow("a file") << "file" << true;
    QTest::newRow("a link to a file") << "link" << true;
    QTest::newRow("a dangling link") << "dangling" << false;
    QTest::newRow("a folder") << "folder" << false;
    QTest::newRow("nothing") << "" << false;
}

void tst_ROBaseLogin::versionLinkStartsUpgrader()
{
    QFETCH(QString, upgrader);
    QFETCH(bool, started);
    const QString path = Global().GetAppPath() + QStringLiteral("ZQUpgrade.exe");
    const QString elsewhere = Global().GetAppPath() + QStringLiteral("Data/upgrader");
    QVERIFY(QDir().mkpath(Global().GetAppPath() + QStringLiteral("Data")));
    if (upgrader == QLatin1String("file") || upgrader == QLatin1String("link")) {
        QFile file(upgrader == QLatin1String("file") ? path : elsewhere);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    if (upgrader == QLatin1String("link") || upgrader == QLatin1String("dangling"))
        QVERIFY(QFile::link(elsewhere, path));
    if (upgrader == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(path));

    auto platform = std::make_unique<RecordingPlatform>();
    RecordingPlatform *recorded = platform.get();
    std::unique_ptr<Platform> previous = Platform::install(std::move(platform));
    offerSalesAndStock();
    announce(QStringLiteral("1.0.0.2"));
    auto login = showLogin();
    QCOMPARE(version(login.get())->text(), QStringLiteral("1.0.0.2"));
    QTest::mouseClick(version(login.get()), Qt::LeftButton);
    Platform::install(std::move(previous));

    QCOMPARE(recorded->opened, started ? QStringList{path + QLatin1Char('|')} : QStringList());
    QCOMPARE(login->result(), started ? 2 : 0);
    QCOMPARE(login->isVisible(), !started);
    QVERIFY(dialogs().boxes.isEmpty());
}

// The program as a user meets it in middle-tier mode: the login window, a click on the version
// and the upgrader runs, the program ends without a main window.
void tst_ROBaseLogin::upgraderEndsTheProgram()
{
    m_fixture.reset();
    ScopedDialogRecorder dialogs;
    Installation installation;
    Global().GetConfiguration().SetNodeValue(QStringLiteral("ConnectMode"), QStringLiteral("1002"));
    const QString marker = installation.path() + QStringLiteral("/upgraded");
    const QString upgrader = installation.path() + QStringLiteral("/ZQUpgrade.exe");
    {
        QFile script(upgrader);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho \"$#\" > '" + marker.toLocal8Bit() + ".part'\nmv '"
                     + marker.toLocal8Bit() + ".part' '" + marker.toLocal8Bit() + "'\n");
    }
    QVERIFY(
        QFile::setPermissions(upgrader, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    RegisteredStartupWindows windows(registerShellForms);
    QStringList shown;
    QTimer user;
    connect(&user, &QTimer::timeout, this, [&] {
        if (auto login = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            shown << QString::fromLatin1(login->metaObject()->className());
            QTest::mouseClick(control<QLabel>(login, QStringLiteral("lblVersion")), Qt::LeftButton);
            return;
        }
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && window->objectName() == QLatin1String("TfrmMain")) {
                shown << QStringLiteral("TfrmMain");
                window->close();
            }
        }
    });
    user.start(20);
    const int exitCode = StartupSequence(windows, installation.path()).exec(*qApp);
    user.stop();

    QCOMPARE(exitCode, 0);
    QCOMPARE(shown, QStringList({"TfrmSYS_ROBaseLogin"}));
    QCOMPARE(messages(*dialogs), QStringList());
    QVERIFY(!Global().isInitialized());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 20000);
    QFile started(marker);
    QVERIFY(started.open(QIODevice::ReadOnly));
    QCOMPARE(started.readAll(), QByteArray("0\n")); // started without arguments
}

void tst_ROBaseLogin::closedWithoutSigningIn_data()
{
    QTest::addColumn<QString>("closeBy");
    QTest::newRow("cancel button") << "cancel";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("close box") << "closebox";
}

// The window closes with 2 and nobody is signed in: nothing stored, nothing selected on the
// server, no package beyond the data access loaded.
void tst_ROBaseLogin::closedWithoutSigningIn()
{
    QFETCH(QString, closeBy);
    offerSalesAndStock();
    auto login = showLogin();
    QVERIFY(QTest::qWaitForWindowActive(login.get()));
    list(login.get())->setCurrentIndex(1);
    replaceText(field(login.get(), QStringLiteral("edtFUser")), QStringLiteral("0002"));
    field(login.get(), QStringLiteral("edtFPassWord"))->setText(QStringLiteral("admin"));
    server().calls.clear();
    if (closeBy == QLatin1String("cancel")) {
        click(login.get(), QStringLiteral("btnCancel"));
    } else if (closeBy == QLatin1String("escape")) {
        QTest::keyClick(field(login.get(), QStringLiteral("edtFPassWord")), Qt::Key_Escape);
    } else {
        QCloseEvent close; // as the window manager sends it for the title bar's close box
        QApplication::sendEvent(login.get(), &close);
    }
    QCOMPARE(login->result(), 2);
    QVERIFY(!login->isVisible());
    QCOMPARE(server().calls, QStringList());
    QCOMPARE(TZQAccountConfiguration().User(), QStringLiteral("0001"));
    QCOMPARE(TZQAccountConfiguration().Account(), QString());
    QCOMPARE(ScriptedServer::loadedPackages(), QStringList({"ZQDB.BPL"}));
    QVERIFY(dialogs().boxes.isEmpty());
}

int main(int argc, char *argv[])
{
    ErrorHandlingApplication app(argc, argv);
    tst_ROBaseLogin test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_robaselogin.moc"
