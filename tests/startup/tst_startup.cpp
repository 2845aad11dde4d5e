#include "StartupSequence.h"
#include "StartupWindows.h"

#include "Global.h"
#include "Platform.h"
#include "ZQApplication.h"
#include "ZQException.h"

#include <QApplication>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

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

QTEST_MAIN(tst_Startup)
#include "tst_startup.moc"
