#include "Installation.h"
#include "RecordingDialogService.h"

#include "RegisteredStartupWindows.h"
#include "ShellForms.h"
#include "StartupSequence.h"
#include "StartupWindows.h"

#include "FormManager.h"
#include "Global.h"
#include "Platform.h"
#include "ZQApplication.h"
#include "ZQException.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using Tarvo::Platform;
using Tarvo::ZQException;
using Tarvo::Startup::RegisteredStartupWindows;
using Tarvo::Startup::registerShellForms;
using Tarvo::Startup::StartupSequence;
using Tarvo::Startup::StartupWindows;

namespace {

// What the sequence did, in order.
QStringList events;

class RecordingPlatform final : public Platform
{
public:
    void addFirewallException(const QString &name) override
    {
        events << QStringLiteral("firewall:%1:%2")
                      .arg(name, Global().isInitialized() ? QStringLiteral("initialised")
                                                          : QStringLiteral("not initialised"));
    }
};

class FakeLogin final : public QDialog
{
public:
    FakeLogin(int result, bool raise, bool *destroyed)
        : m_result(result), m_raise(raise), m_destroyed(destroyed)
    {}
    ~FakeLogin() override { *m_destroyed = true; }

    int exec() override
    {
        events << QStringLiteral("login shown");
        if (m_raise)
            throw ZQException(QStringLiteral("登录窗口出错"));
        return m_result;
    }

private:
    int m_result;
    bool m_raise;
    bool *m_destroyed;
};

class FakeWindows final : public StartupWindows
{
public:
    int loginResult = 2;
    bool loginRaises = false;
    bool loginDestroyed = false;
    int connectMode = -1;
    QPointer<QWidget> mainWindow;

    std::unique_ptr<QDialog> createLoginWindow(int mode) override
    {
        connectMode = mode;
        events << QStringLiteral("login created, title %1").arg(ZQApplication::Title());
        return std::make_unique<FakeLogin>(loginResult, loginRaises, &loginDestroyed);
    }

    QWidget *createMainWindow() override
    {
        events << QStringLiteral("main created, login %1")
                      .arg(loginDestroyed ? QStringLiteral("freed") : QStringLiteral("alive"));
        auto window = new QWidget;
        window->setAttribute(Qt::WA_DeleteOnClose);
        mainWindow = window;
        // The user closes it once the message loop runs.
        QTimer::singleShot(0, window, [window] {
            events << QStringLiteral("main closed");
            window->close();
        });
        return window;
    }
};

} // namespace

class tst_Startup : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void loginWindowByConnectMode_data();
    void loginWindowByConnectMode();
    void mainWindowOnlyOnResultOne_data();
    void mainWindowOnlyOnResultOne();
    void loginFreedWhenShowingRaises();
    void registeredWindowsByConnectMode_data();
    void registeredWindowsByConnectMode();

private:
    void writeConnectMode(const QVariant &mode);
    int runSequence(FakeWindows &windows);

    std::unique_ptr<QTemporaryDir> m_appDir;
    std::unique_ptr<Platform> m_previousPlatform;
};

void tst_Startup::init()
{
    events.clear();
    m_appDir = std::make_unique<QTemporaryDir>();
    m_previousPlatform = Platform::install(std::make_unique<RecordingPlatform>());
}

void tst_Startup::cleanup()
{
    Platform::install(std::move(m_previousPlatform));
    QVERIFY(!Global().isInitialized());
}

void tst_Startup::writeConnectMode(const QVariant &mode)
{
    QSettings ini(m_appDir->filePath(QStringLiteral("Tarvo.ini")), QSettings::IniFormat);
    if (mode.isValid())
        ini.setValue(QStringLiteral("General/ConnectMode"), mode);
}

int tst_Startup::runSequence(FakeWindows &windows)
{
    StartupSequence sequence(windows, m_appDir->path());
    return sequence.run(*qApp);
}

void tst_Startup::loginWindowByConnectMode_data()
{
    QTest::addColumn<QVariant>("configured");
    QTest::addColumn<int>("expected");
    QTest::newRow("not configured: direct") << QVariant() << 1001;
    QTest::newRow("1001 direct") << QVariant(1001) << 1001;
    QTest::newRow("1002 middle tier") << QVariant(1002) << 1002;
    QTest::newRow("0 middle tier") << QVariant(0) << 0;
}

void tst_Startup::loginWindowByConnectMode()
{
    QFETCH(QVariant, configured);
    QFETCH(int, expected);
    writeConnectMode(configured);

    FakeWindows windows;
    QCOMPARE(runSequence(windows), 0);
    QCOMPARE(windows.connectMode, expected);
    const QStringList expectedEvents{
        QStringLiteral("firewall:Tarvo管理系统:initialised"),
        QStringLiteral("login created, title Tarvo管理系统"),
        QStringLiteral("login shown"),
    };
    QCOMPARE(events, expectedEvents);
    QVERIFY(windows.loginDestroyed);
}

void tst_Startup::mainWindowOnlyOnResultOne_data()
{
    QTest::addColumn<int>("loginResult");
    QTest::addColumn<bool>("mainWindow");
    QTest::newRow("ok") << 1 << true;
    QTest::newRow("cancel") << 2 << false;
    QTest::newRow("closed") << 0 << false;
    QTest::newRow("other") << 6 << false;
}

void tst_Startup::mainWindowOnlyOnResultOne()
{
    QFETCH(int, loginResult);
    QFETCH(bool, mainWindow);

    FakeWindows windows;
    windows.loginResult = loginResult;
    QCOMPARE(runSequence(windows), 0);
    QCOMPARE(events.contains(QStringLiteral("main created, login freed")), mainWindow);
    if (mainWindow) {
        // The message loop ran until the main window closed, and the window is gone.
        QCOMPARE(events.last(), QStringLiteral("main closed"));
        QVERIFY(!windows.mainWindow);
    } else {
        QCOMPARE(events.last(), QStringLiteral("login shown"));
    }
}

void tst_Startup::loginFreedWhenShowingRaises()
{
    FakeWindows windows;
    windows.loginRaises = true;
    windows.loginResult = 1;
    QVERIFY_THROWS_EXCEPTION(ZQException, runSequence(windows));
    QVERIFY(windows.loginDestroyed);
    QVERIFY(!windows.mainWindow);
    QVERIFY(!Global().isInitialized()); // finalised on the way out
}

void tst_Startup::registeredWindowsByConnectMode_data()
{
    QTest::addColumn<int>("connectMode");
    QTest::addColumn<QString>("loginClass");
    QTest::newRow("1001 direct") << 1001 << "TfrmSYS_BaseLogin";
    QTest::newRow("1002 middle tier") << 1002 << "TfrmSYS_ROBaseLogin";
    QTest::newRow("0 middle tier") << 0 << "TfrmSYS_ROBaseLogin";
}

// The program's own windows from the program's own registry, on an installation with the real
// packages: the login window of the connect mode, and after a sign-in the main window.
void tst_Startup::registeredWindowsByConnectMode()
{
    QFETCH(int, connectMode);
    QFETCH(QString, loginClass);
    ScopedDialogRecorder dialogs;
    Installation installation;
    QString error;
    QVERIFY2(Installation::addAccountSet(QStringLiteral("Sales"), QStringLiteral("sales"), &error), qPrintable(error));
    Global().GetConfiguration().SetNodeValue(QStringLiteral("ConnectMode"), QString::number(connectMode));

    QStringList registered;
    RegisteredStartupWindows windows([&registered](TZQFormManager &forms) {
        registerShellForms(forms);
        registered = forms.registeredClasses();
    });
    // What the user meets, window by window: sign in as the administrator, then leave.
    QStringList shown;
    QTimer user;
    connect(&user, &QTimer::timeout, this, [&] {
        if (auto login = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            shown << QString::fromLatin1(login->metaObject()->className());
            auto accounts = login->findChild<QComboBox *>(QStringLiteral("cbbList"));
            auto password = login->findChild<QLineEdit *>(QStringLiteral("edtFPassWord"));
            auto ok = login->findChild<QPushButton *>(QStringLiteral("btnLogin"));
            // Without the account set to sign in to (the middle tier without its application
            // server lists none), the user closes the window.
            if (!accounts || !password || !ok || accounts->findText(QStringLiteral("Sales|Sales")) < 0) {
                login->reject();
                return;
            }
            accounts->setCurrentIndex(accounts->findText(QStringLiteral("Sales|Sales")));
            password->setText(QStringLiteral("admin"));
            QTest::mouseClick(ok, Qt::LeftButton);
            return;
        }
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && window->objectName() == QLatin1String("TfrmMain")) {
                shown << QString::fromLatin1(window->metaObject()->className());
                if (QAction *exit = window->findChild<QAction *>(QStringLiteral("X1")))
                    exit->trigger(); // closing frees windows: the list is stale now
                return;
            }
        }
    });
    user.start(20);

    StartupSequence sequence(windows, installation.path());
    const int exitCode = sequence.exec(*qApp);
    user.stop();

    if (registered.contains(loginClass)) {
        QCOMPARE(exitCode, 0);
        QCOMPARE(shown.value(0), loginClass);
        if (loginClass == QLatin1String("TfrmSYS_BaseLogin"))
            QCOMPARE(shown, QStringList({loginClass, QStringLiteral("TfrmMain")}));
    } else {
        // Until the program has that window, the user is told so, naming what to change.
        QCOMPARE(exitCode, 1);
        QVERIFY(shown.isEmpty());
        QCOMPARE(dialogs->boxes.size(), 1);
        QCOMPARE(dialogs->boxes[0].message,
                 QStringLiteral("连接方式 %1 的登录窗口“%2”未注册，无法启动。请检查 Tarvo.ini 中的 ConnectMode。")
                     .arg(connectMode)
                     .arg(loginClass));
        QCOMPARE(dialogs->boxes[0].caption, QStringLiteral("错误"));
        qInfo().noquote() << "refused:" << dialogs->boxes[0].message;
    }
}

QTEST_MAIN(tst_Startup)
#include "tst_startup.moc"
