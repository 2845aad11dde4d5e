// The upgrader's window and program, driven as a person would: what it shows while it works, the
// message of each failure, cancelling, and the program it starts when it is done.
#include "TestSite.h"
#include "UpgraderMessageWatch.h"

#include "Platform.h"
#include "ReleaseInstaller.h"
#include "ReleaseStore.h"
#include "UpgradeLock.h"
#include "UpgradeRun.h"
#include "UpgradeWindow.h"
#include "UpgraderProgram.h"

#include <QAccessible>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

using namespace Tarvo::Release;
using Tarvo::Platform;
using Tarvo::Upgrader::UpgraderProgram;
using Tarvo::Upgrader::UpgradeWindow;
using Kind = UpgradeError::Kind;

namespace {
class RecordingPlatform final : public Platform
{
public:
    bool shellOpen(const QString &file, const QString &parameters) override
    {
        opened.append(file + QLatin1Char('|') + parameters);
        return true;
    }
    QStringList opened;
};

// The store, one chunk at a time at the caller's pace: `beforeChunk` runs before each chunk.
class ObservedSource final : public ReleaseSource
{
public:
    explicit ObservedSource(const QString &folder)
        : m_store(folder)
    {}
    Tarvo::Result<std::optional<SignedManifest>> newestRelease() override
    {
        return m_store.newestRelease();
    }
    Tarvo::Result<QByteArray>
    readChunk(const QString &version, const QString &path, qint64 offset, qint64 length) override
    {
        if (beforeChunk)
            beforeChunk(path, offset);
        return m_store.readChunk(version, path, offset, length);
    }
    std::function<void(const QString &, qint64)> beforeChunk;

private:
    ReleaseStore m_store;
};

template<typename T> T *child(QWidget *window, const char *name)
{
    return window->findChild<T *>(QLatin1String(name));
}
} // namespace

class tst_UpgradeWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void showsTheUpgradeAndStartsTheNewProgram();
    void failureMessages_data();
    void failureMessages();
    void cancelWhileDownloading();
    void busyUpgraderStartsNothing();
    void screenReaderHearsWhatIsShown();

private:
    std::unique_ptr<TestSite> m_site;
    RecordingPlatform *m_platform = nullptr;
    std::unique_ptr<Platform> m_previousPlatform;
};

void tst_UpgradeWindow::init()
{
    m_site = std::make_unique<TestSite>();
    QVERIFY(m_site->isValid());
    auto platform = std::make_unique<RecordingPlatform>();
    m_platform = platform.get();
    m_previousPlatform = Platform::install(std::move(platform));
}

void tst_UpgradeWindow::cleanup()
{
    Platform::install(std::move(m_previousPlatform));
    m_site.reset();
}

void tst_UpgradeWindow::showsTheUpgradeAndStartsTheNewProgram()
{
    QVERIFY(m_site->publish(QStringLiteral("1.0.0.2"), TestSite::programFiles102()));
    auto source = std::make_unique<ObservedSource>(m_site->storeFolder());
    // What the window shows while the package's second chunk is on its way.
    QString version, file, status;
    int progress = -1;
    bool cancelEnabled = false;
    source->beforeChunk = [&](const QString &path, qint64 offset) {
        if (path != QLatin1String("ZQDB.BPL") || offset == 0 || progress >= 0)
            return;
        auto *window = qobject_cast<UpgradeWindow *>(QApplication::activeModalWidget());
        if (!window)
            return;
        version = child<QLabel>(window, "lblVersion")->text();
        file = child<QLabel>(window, "lblFile")->text();
        progress = child<QProgressBar>(window, "pbProgress")->value();
        cancelEnabled = child<QPushButton>(window, "btnCancel")->isEnabled();
        status = child<QLabel>(window, "lblStatus")->text();
    };
    ObservedSource *observed = source.release();
    UpgraderProgram program(m_site->appFolder(), [observed](const TZQConfiguration &) {
        return UpgradeResult<std::unique_ptr<ReleaseSource>>(
            std::unique_ptr<ReleaseSource>(observed));
    });
    QCOMPARE(program.exec(), 0);

    QCOMPARE(version, QStringLiteral("版本：1.0.0.1 → 1.0.0.2"));
    QVERIFY2(file.startsWith(QStringLiteral("正在下载（"))
                 && file.endsWith(QStringLiteral("）：ZQDB.BPL")),
             qPrintable(file));
    QVERIFY2(progress > 0 && progress < 1000, qPrintable(QString::number(progress)));
    QVERIFY(cancelEnabled);
    QVERIFY(status.isEmpty());

    QCOMPARE(snapshot(m_site->appFolder()),
             m_site->expectedInstallation(TestSite::programFiles102(), QStringLiteral("1.0.0.2")));
    QCOMPARE(m_platform->opened, QStringList{m_site->appFolder() + QStringLiteral("/Tarvo|")});
}

void tst_UpgradeWindow::failureMessages_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message"); // the start of what the window says
    QTest::newRow("altered file") << QStringLiteral("altered")
                                  << QStringLiteral("文件“ZQDB.BPL”与升级包的清单不符");
    QTest::newRow("unsigned") << QStringLiteral("unsigned")
                              << QStringLiteral("升级包没有签名，不能安装。");
    QTest::newRow("wrong signature")
        << QStringLiteral("wrong") << QStringLiteral("升级包的签名不正确");
    QTest::newRow("older") << QStringLiteral("older")
                           << QStringLiteral(
                                  "应用服务器上的版本 1.0.0.2 比本机的版本 1.0.0.5 旧，不能安装。");
    QTest::newRow("nothing published")
        << QStringLiteral("none") << QStringLiteral("应用服务器上没有发布任何版本，无法升级。");
    QTest::newRow("server not reachable")
        << QStringLiteral("unreachable") << QStringLiteral("无法连接");
    QTest::newRow("no public key")
        << QStringLiteral("no key") << QStringLiteral("本机的程序没有升级包的公钥");
    QTest::newRow("folder not writable")
        << QStringLiteral("blocked") << QStringLiteral("无法写入“");
    QTest::newRow("replacing and putting back failed")
        << QStringLiteral("unfinished") << QStringLiteral("替换文件时出错");
}

void tst_UpgradeWindow::failureMessages()
{
    QFETCH(QString, fault);
    QFETCH(QString, message);
    if (fault != QLatin1String("none"))
        QVERIFY(m_site->publish(QStringLiteral("1.0.0.2"), TestSite::programFiles102()));
    const QString release = m_site->storeFolder() + QStringLiteral("/1.0.0.2");
    QString expectedVersion = QStringLiteral("1.0.0.1");
    if (fault == QLatin1String("altered")) {
        QFile file(release + QStringLiteral("/files/ZQDB.BPL"));
        QVERIFY(file.open(QIODevice::ReadWrite) && file.seek(1000) && file.write("x") == 1);
    } else if (fault == QLatin1String("unsigned")) {
        QVERIFY(QFile::remove(release + QStringLiteral("/Release.sig")));
    } else if (fault == QLatin1String("wrong")) {
        QFile signature(release + QStringLiteral("/Release.sig"));
        QVERIFY(signature.open(QIODevice::WriteOnly));
        signature.write(QByteArray(64, 's').toBase64());
    } else if (fault == QLatin1String("older")) {
        QVERIFY(writeTestFiles(m_site->appFolder(),
                               {{QStringLiteral("Release.version"), {"1.0.0.5\n"}}}));
        expectedVersion = QStringLiteral("1.0.0.5");
    } else if (fault == QLatin1String("no key")) {
        QVERIFY(QFile::remove(m_site->appFolder() + QStringLiteral("/ReleaseKey.pub")));
    } else if (fault == QLatin1String("blocked")) {
        QFile blocker(m_site->appFolder() + QStringLiteral(".upgrade"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    } else if (fault == QLatin1String("unfinished")) {
        const QString package = m_site->appFolder() + QStringLiteral("/ZQDB.BPL");
        ReleaseInstaller::setStepHook([package](const QString &step) {
            if (step == QLatin1String("place ZQDB.BPL")) {
                QFile file(package);
                file.open(QIODevice::WriteOnly);
            } else if (step == QLatin1String("restore ZQDB.BPL")) {
                QFile::remove(package);
                QDir().mkpath(package + QStringLiteral("/inside"));
            }
        });
    }
    const auto noHook = qScopeGuard([] { ReleaseInstaller::setStepHook({}); });
    const FileSet before = snapshot(m_site->appFolder());

    std::unique_ptr<ReleaseStore> store = std::make_unique<ReleaseStore>(m_site->storeFolder());
    TZQConfiguration configuration(m_site->configurationFile());
    UpgradeRun run(m_site->appFolder(), configuration, store.get());
    if (fault == QLatin1String("unreachable")) {
        run.setSourceError(
            {Kind::Unreachable, QStringLiteral("无法连接中间层服务器 127.0.0.1:1：连接被拒绝")});
    }
    UpgradeWindow window(run);
    window.show();
    QVERIFY(QTest::qWaitFor([&] { return run.isFinished(); }, 30000));
    QVERIFY(window.isVisible()); // it waits for the user to read the message

    const QString shown = child<QLabel>(&window, "lblStatus")->text();
    QVERIFY2(shown.startsWith(message), qPrintable(shown));
    QPushButton *button = child<QPushButton>(&window, "btnCancel");
    QCOMPARE(button->text(), QStringLiteral("关闭"));
    QVERIFY(button->isEnabled());
    const QString unchanged
        = QStringLiteral("本机的程序没有改动，仍是版本 %1。").arg(expectedVersion);
    if (fault == QLatin1String("unfinished")) {
        // Not true here: the message tells what the next start does instead.
        QVERIFY2(!shown.contains(unchanged) && shown.contains(QStringLiteral("再启动本系统")),
                 qPrintable(shown));
    } else {
        QVERIFY2(shown.endsWith(unchanged), qPrintable(shown));
        QCOMPARE(snapshot(m_site->appFolder()), before);
    }

    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!window.isVisible());
    QCOMPARE(window.result(), int(QDialog::Rejected));
}

void tst_UpgradeWindow::cancelWhileDownloading()
{
    QVERIFY(m_site->publish(QStringLiteral("1.0.0.2"), TestSite::programFiles102()));
    const FileSet before = snapshot(m_site->appFolder());
    auto *source = new ObservedSource(m_site->storeFolder());
    bool clicked = false;
    source->beforeChunk = [&](const QString &path, qint64 offset) {
        if (clicked || path != QLatin1String("ZQDB.BPL") || offset == 0)
            return;
        auto *window = qobject_cast<UpgradeWindow *>(QApplication::activeModalWidget());
        QVERIFY(window);
        clicked = true;
        QTest::mouseClick(child<QPushButton>(window, "btnCancel"), Qt::LeftButton);
    };
    UpgraderProgram program(m_site->appFolder(), [source](const TZQConfiguration &) {
        return UpgradeResult<std::unique_ptr<ReleaseSource>>(
            std::unique_ptr<ReleaseSource>(source));
    });
    QCOMPARE(program.exec(), 1);
    QVERIFY(clicked);
    QCOMPARE(snapshot(m_site->appFolder()), before);
    QVERIFY(!QFileInfo::exists(m_site->appFolder() + QStringLiteral(".upgrade")));
    // The old program, unchanged, comes back.
    QCOMPARE(m_platform->opened, QStringList{m_site->appFolder() + QStringLiteral("/Tarvo|")});
}

void tst_UpgradeWindow::busyUpgraderStartsNothing()
{
    QVERIFY(m_site->publish(QStringLiteral("1.0.0.2"), TestSite::programFiles102()));
    const auto lock = UpgradeLock::acquire(UpgradeLayout(m_site->appFolder()));
    QVERIFY(lock);
    UpgraderProgram program(m_site->appFolder(), [this](const TZQConfiguration &) {
        return UpgradeResult<std::unique_ptr<ReleaseSource>>(
            std::make_unique<ReleaseStore>(m_site->storeFolder()));
    });
    const UpgraderMessageWatch watch;
    QCOMPARE(program.exec(), 1);
    QCOMPARE(watch.shown(), QStringLiteral("本机的程序正在升级，请等升级结束。"));
    QVERIFY(m_platform->opened.isEmpty());
}

void tst_UpgradeWindow::screenReaderHearsWhatIsShown()
{
    QVERIFY(m_site->publish(QStringLiteral("1.0.0.2"), TestSite::programFiles102()));
    ReleaseStore store(m_site->storeFolder());
    TZQConfiguration configuration(m_site->configurationFile());
    UpgradeRun run(m_site->appFolder(), configuration, &store);
    UpgradeWindow window(run);
    QCOMPARE(window.windowTitle(), QStringLiteral("系统升级"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(QTest::qWaitFor([&] { return run.isFinished(); }, 30000));

    QHash<QString, QString> heard; // component name → what is announced
    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(&window);
    QVERIFY(root);
    std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface *item = node->child(i);
            heard.insert(item->text(QAccessible::Description), item->text(QAccessible::Name));
            walk(item);
        }
    };
    walk(root);
    QCOMPARE(heard.value(QStringLiteral("pbProgress")), QStringLiteral("升级进度"));
    QCOMPARE(heard.value(QStringLiteral("lblVersion")), QStringLiteral("版本：1.0.0.1 → 1.0.0.2"));
    QCOMPARE(heard.value(QStringLiteral("btnCancel")),
             child<QPushButton>(&window, "btnCancel")->text());
}

QTEST_MAIN(tst_UpgradeWindow)
#include "tst_upgradewindow.moc"
