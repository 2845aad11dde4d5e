// Help → "版本信息": the versions of a signed-in session and the fix for each disagreement. The
// rules over a table; the panel over a direct session on the embedded engine, and over a
// middle-tier session with the real tarvo-appserver, which announces a release published while
// the user works.
#include "../appserver/AppServerFixture.h"
#include "../midtier/ServerProcess.h"
#include "Installation.h"
#include "RecordingDialogService.h"
#include "ResultVerify.h"
#include "WidgetDriver.h"

#include "ShellForms.h"
#include "VersionPanel.h"
#include "VersionReport.h"
#include "uMain.h"
#include "ufrmSYS_BaseLogin.h"
#include "ufrmSYS_ROBaseLogin.h"

#include "CacheService.h"
#include "DBAccess.h"
#include "EmbeddedConnection.h"
#include "PackageLoader.h"
#include "PackageMetaData.h"
#include "Platform.h"
#include "SigningKey.h"
#include "ZQConfiguration.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

using namespace Tarvo;
using namespace WidgetDriver;
using Tarvo::Shell::VersionPanel;
using Tarvo::Shell::VersionReport;

namespace {

const QString kBuild = Tarvo::PackageMetaData::buildVersion().toString();

class StandInPlatform final : public Platform
{
public:
    QStringList opened;
    bool shellOpen(const QString &file, const QString &) override
    {
        opened << file;
        return true;
    }
};

// What the panel showed, read from its controls while it was open.
struct Shown
{
    QString client, database, announced, verdict;
    QStringList packages;
    bool upgradeButton = false;
    bool escapeCloses = false;
};

// Opens Help → "版本信息" on `main`; `whileOpen` runs with the panel up, reads it into the
// result and then closes it (Escape, unless it closed it itself).
Shown openVersionPanel(TfrmMain &main, const std::function<void(VersionPanel &)> &whileOpen = {})
{
    Shown shown;
    bool seen = false;
    // The panel comes up once the versions are read (the patch check runs an event loop of its
    // own meanwhile); wait for it.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &main, [&] {
        auto panel = qobject_cast<VersionPanel *>(QApplication::activeModalWidget());
        if (!panel || seen)
            return;
        seen = true;
        poll.stop();
        shown.client = control<QLabel>(panel, QStringLiteral("lblClientVersion"))->text();
        shown.database = control<QLabel>(panel, QStringLiteral("lblDatabaseVersion"))->text();
        shown.announced = control<QLabel>(panel, QStringLiteral("lblAnnouncedVersion"))->text();
        shown.verdict = control<QLabel>(panel, QStringLiteral("lblVerdict"))->text();
        const auto packages = control<QTreeWidget>(panel, QStringLiteral("lvPackages"));
        for (int i = 0; i < packages->topLevelItemCount(); ++i)
            shown.packages << packages->topLevelItem(i)->text(0) + QLatin1Char(' ')
                                  + packages->topLevelItem(i)->text(1);
        shown.upgradeButton
            = panel->findChild<QPushButton *>(QStringLiteral("btnUpgrade")) != nullptr;
        if (whileOpen)
            whileOpen(*panel);
        if (panel->isVisible()) {
            QTest::keyClick(panel, Qt::Key_Escape);
            shown.escapeCloses = !panel->isVisible();
            panel->reject(); // never leave the test waiting on a panel that stayed open
        }
    });
    poll.start();
    main.menuItem("NVersion")->trigger();
    if (!seen)
        qWarning("the version panel did not open modally");
    return shown;
}

// The packages the session loaded, as the panel lists them.
QStringList loadedPackages()
{
    QStringList rows;
    for (const QString &file : Global().packages().loaded())
        rows << QFileInfo(file).fileName() + QLatin1Char(' ') + kBuild;
    return rows;
}

const QString kAgree = QStringLiteral("各版本一致，不需要升级。");

} // namespace

class tst_VersionPanel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void disagreements_data();
    void disagreements();
    void directSession_data();
    void directSession();
    void middleTierAnnouncesPublishedRelease();

private:
    std::unique_ptr<ScopedDialogRecorder> m_dialogs;
    StandInPlatform *m_platform = nullptr;
    std::unique_ptr<Platform> m_previousPlatform;
};

void tst_VersionPanel::init()
{
    m_dialogs = std::make_unique<ScopedDialogRecorder>();
    auto platform = std::make_unique<StandInPlatform>();
    m_platform = platform.get();
    m_previousPlatform = Platform::install(std::move(platform));
}

void tst_VersionPanel::cleanup()
{
    QApplication::closeAllWindows();
    qDeleteAll(QApplication::topLevelWidgets());
    Platform::install(std::move(m_previousPlatform));
    m_dialogs.reset();
}

void tst_VersionPanel::disagreements_data()
{
    QTest::addColumn<bool>("middleTier");
    QTest::addColumn<QString>("client");
    QTest::addColumn<QString>("database"); // empty: could not be read
    QTest::addColumn<QString>("announced");
    QTest::addColumn<QString>("package");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("upgrade");

    const QString b = kBuild;
    QTest::newRow("all agree") << false << "1.0.0.1"
                               << "1.0.0.1"
                               << "" << b << QStringList() << false;
    QTest::newRow("newer release announced")
        << true << "1.0.0.1"
        << "1.0.0.1"
        << "1.0.0.2" << b
        << QStringList{QStringLiteral(
               "应用服务器发布了新版本 1.0.0.2，本机客户端的版本是 1.0.0.1：请升级客户端。")}
        << true;
    QTest::newRow("same release announced") << true << "1.0.0.2"
                                            << "1.0.0.2"
                                            << "1.0.0.2" << b << QStringList() << false;
    QTest::newRow("older release announced") << true << "1.0.0.2"
                                             << "1.0.0.2"
                                             << "1.0.0.1" << b << QStringList() << false;
    QTest::newRow("nothing announced") << true << "1.0.0.1"
                                       << "1.0.0.1"
                                       << "" << b << QStringList() << false;
    QTest::newRow("database newer, direct")
        << false << "1.0.0.1"
        << "1.0.1.0"
        << "" << b
        << QStringList{QStringLiteral(
               "账套数据库的版本 1.0.1.0 高于本机客户端的版本 1.0.0.1：请安装新版本的客户端。")}
        << false;
    QTest::newRow("database newer, middle tier")
        << true << "1.0.0.1"
        << "1.0.1.0"
        << "1.0.0.1" << b
        << QStringList{QStringLiteral(
               "账套数据库的版本 1.0.1.0 高于本机客户端的版本 1.0.0.1：请升级客户端。")}
        << true;
    QTest::newRow("client newer, compared by number")
        << false << "1.0.0.10"
        << "1.0.0.9"
        << "" << b
        << QStringList{QStringLiteral("本机客户端的版本 1.0.0.10 高于账套数据库的版本 "
                                      "1.0.0.9：请系统管理员升级账套数据库。")}
        << false;
    QTest::newRow("database unreadable") << false << "1.0.0.1"
                                         << ""
                                         << "" << b << QStringList() << false;
    QTest::newRow("package of another build")
        << false << "1.0.0.1"
        << "1.0.0.1"
        << ""
        << "0.9.0.0"
        << QStringList{QStringLiteral("程序包“ZQStray.BPL”的版本 0.9.0.0 与本程序的版本 %1 "
                                      "不一致：请重新安装客户端。")
                           .arg(b)}
        << false;
    QTest::newRow("newer release and newer database, most pressing first")
        << true << "1.0.0.1"
        << "1.0.0.3"
        << "1.0.0.2" << b
        << QStringList{QStringLiteral("应用服务器发布了新版本 1.0.0.2，本机客户端的版本是 "
                                      "1.0.0.1：请升级客户端。"),
                       QStringLiteral(
                           "账套数据库的版本 1.0.0.3 高于本机客户端的版本 1.0.0.1：请升级客户端。")}
        << true;
}

void tst_VersionPanel::disagreements()
{
    QFETCH(bool, middleTier);
    QFETCH(QString, client);
    QFETCH(QString, database);
    QFETCH(QString, announced);
    QFETCH(QString, package);
    QFETCH(QStringList, texts);
    QFETCH(bool, upgrade);

    VersionReport report;
    report.middleTier = middleTier;
    report.clientVersion = client;
    report.databaseVersion = database;
    report.announcedVersion = announced;
    report.buildVersion = kBuild;
    report.packages
        = {{QStringLiteral("ZQDB.BPL"), kBuild}, {QStringLiteral("ZQStray.BPL"), package}};
    QStringList found;
    for (const VersionReport::Disagreement &one : report.disagreements())
        found << one.text;
    QCOMPARE(found, texts);
    QCOMPARE(report.upgradeFixes(), upgrade);
}

void tst_VersionPanel::directSession_data()
{
    QTest::addColumn<QString>("databaseVersion"); // written after the sign-in; empty: as created
    QTest::addColumn<QString>("verdict");

    QTest::newRow("as created") << QString() << kAgree;
    QTest::newRow("database upgraded past the client")
        << QStringLiteral("9.0.0.0")
        << QStringLiteral(
               "账套数据库的版本 9.0.0.0 高于本机客户端的版本 %1：请安装新版本的客户端。");
    QTest::newRow("database older than the client")
        << QStringLiteral("0.9.0.0")
        << QStringLiteral(
               "本机客户端的版本 %1 高于账套数据库的版本 0.9.0.0：请系统管理员升级账套数据库。");
}

void tst_VersionPanel::directSession()
{
    QFETCH(QString, databaseVersion);
    QFETCH(QString, verdict);

    Installation installation;
    Startup::registerShellForms(ZQFormMgr());
    QString error;
    QVERIFY2(Installation::addAccountSet(QStringLiteral("Sales"), QStringLiteral("sales"), &error),
             qPrintable(error));
    // An upgrader in the folder: the panel must still offer no upgrade in direct mode.
    QFile upgrader(installation.path() + QStringLiteral("/ZQUpgrade.exe"));
    QVERIFY(upgrader.open(QIODevice::WriteOnly));
    upgrader.close();
    {
        TfrmSYS_BaseLogin login;
        login.show();
        auto *list = control<QComboBox>(&login, QStringLiteral("cbbList"));
        list->setCurrentIndex(list->findText(QStringLiteral("|Sales"), Qt::MatchEndsWith));
        replaceText(field(&login, QStringLiteral("edtFUser")), QStringLiteral("0001"));
        replaceText(field(&login, QStringLiteral("edtFPassWord")), QStringLiteral("admin"));
        click(&login, QStringLiteral("btnLogin"));
        QCOMPARE(login.result(), 1);
    }
    const QString client = Global().GetConfiguration().GetVersion();
    QString stored = client;
    if (!databaseVersion.isEmpty()) {
        Database::EmbeddedConnection connection(Global().GetConfiguration().dataFolder());
        Database::ConnectionSettings sales;
        sales.database = QStringLiteral("sales");
        QVERIFY_RESULT(connection.open(sales));
        QVERIFY_RESULT(
            connection.execute(QStringLiteral("UPDATE T_SYS_ProFile SET FValue = '%1' WHERE "
                                              "FCategory = 'SYSTEM' AND FKey = 'VERSION'")
                                   .arg(databaseVersion)));
        stored = databaseVersion;
    }

    TfrmMain main;
    main.show();
    const Shown shown = openVersionPanel(main);
    QCOMPARE(shown.client, client);
    QCOMPARE(shown.database, stored);
    QCOMPARE(shown.announced, QStringLiteral("—（直接连接数据库，不适用）"));
    QVERIFY(loadedPackages().contains(QStringLiteral("ZQDB.BPL ") + kBuild));
    QVERIFY(loadedPackages().contains(QStringLiteral("ZQNavTrading.BPL ") + kBuild));
    QCOMPARE(shown.packages, loadedPackages());
    QCOMPARE(shown.verdict, verdict.contains(QStringLiteral("%1")) ? verdict.arg(client) : verdict);
    QVERIFY(!shown.upgradeButton);
    QVERIFY(shown.escapeCloses);
    QVERIFY2(main.isVisible(), "Escape closes the panel, not the main window");
    QVERIFY(m_platform->opened.isEmpty());
    if (const auto access = Global().GetDBAccess())
        access->SetConnected(false);
}

void tst_VersionPanel::middleTierAnnouncesPublishedRelease()
{
    using namespace AppServerTest;
    AppServerTest::ServerSite site(AppServerTest::ServerSite::Engine::Embedded);
    QVERIFY2(site.error().isEmpty(), qPrintable(site.error()));
    QTemporaryDir scratch;
    const Result<Release::SigningKey> key = Release::SigningKey::generate();
    QVERIFY(key);
    const QString keyFile = scratch.filePath(QStringLiteral("publisher.pem"));
    QVERIFY_RESULT(key->writePemFile(keyFile));
    {
        QTcpServer channel, user, patch;
        QVERIFY(channel.listen(QHostAddress::LocalHost) && user.listen(QHostAddress::LocalHost)
                && patch.listen(QHostAddress::LocalHost));
        QSettings ini(site.configFile(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Server/ChannelPort"), channel.serverPort());
        ini.setValue(QStringLiteral("Server/UserPort"), user.serverPort());
        ini.setValue(QStringLiteral("Server/PatchPort"), patch.serverPort());
        ini.setValue(QStringLiteral("Releases/Folder"), QStringLiteral("releases"));
    }
    ServerProcess server(site.configFile());
    const QString started = server.start();
    QVERIFY2(started.isEmpty(), qPrintable(started));

    // A workstation at 1.0.0.1 in the middle tier, with the upgrader installed.
    Installation workstation;
    QFile upgrader(workstation.path() + QStringLiteral("/ZQUpgrade.exe"));
    QVERIFY(upgrader.open(QIODevice::WriteOnly));
    upgrader.close();
    {
        TZQConfiguration &configuration = Global().GetConfiguration();
        const QSettings ini(site.configFile(), QSettings::IniFormat);
        configuration.SetNodeValue(QStringLiteral("Security/SiteKey"),
                                   ini.value(QStringLiteral("Security/SiteKey")).toString());
        configuration.SetNodeValue(QStringLiteral("ConnectMode"), QStringLiteral("1002"));
        configuration.SetNodeValue(QStringLiteral("Version"), QStringLiteral("1.0.0.1"));
        configuration.SetNodeValue(QStringLiteral("UserPort"),
                                   ini.value(QStringLiteral("Server/UserPort")).toString());
        configuration.SetNodeValue(QStringLiteral("PatchPort"),
                                   ini.value(QStringLiteral("Server/PatchPort")).toString());
        configuration.SetConStr(QStringLiteral("Host=127.0.0.1;Port=%1;Organ=%2;OrganPass=%3")
                                    .arg(server.channelPort())
                                    .arg(Organisation, Pass));
    }
    const auto stopSession = qScopeGuard([] {
        if (const auto cache = Global().GetCacheService()) {
            if (auto listener = qobject_cast<ICacheListener *>(cache->GetObject()))
                listener->Stop();
        }
        if (const auto access = Global().GetDBAccess())
            access->SetConnected(false);
    });
    {
        TfrmSYS_ROBaseLogin login;
        login.show();
        auto *accounts = control<QComboBox>(&login, QStringLiteral("cbbList"));
        accounts->setCurrentIndex(accounts->findText(QStringLiteral("A02|Stock")));
        replaceText(field(&login, QStringLiteral("edtFUser")), QStringLiteral("0001"));
        typeText(field(&login, QStringLiteral("edtFPassWord")), QStringLiteral("admin"));
        click(&login, QStringLiteral("btnLogin"));
        QCOMPARE(login.result(), 1);
    }

    TfrmMain main;
    main.show();
    const Shown before = openVersionPanel(main);
    QCOMPARE(before.client, QStringLiteral("1.0.0.1"));
    QCOMPARE(before.database, QStringLiteral("1.0.0.1"));
    QCOMPARE(before.verdict, kAgree);
    QVERIFY(!before.upgradeButton);

    // The publisher publishes 1.0.0.2 while the user works.
    const QString build = scratch.filePath(QStringLiteral("build"));
    QVERIFY(QDir().mkpath(build));
    QFile program(build + QStringLiteral("/Tarvo"));
    QVERIFY(program.open(QIODevice::WriteOnly));
    program.write("the program of 1.0.0.2\n");
    program.close();
    QProcess publisher;
    publisher.start(QStringLiteral(APPDIR "tarvo-appserver"),
                    {QStringLiteral("publish"),
                     build,
                     QStringLiteral("--version"),
                     QStringLiteral("1.0.0.2"),
                     QStringLiteral("--private-key"),
                     keyFile,
                     QStringLiteral("--config"),
                     site.configFile()});
    QVERIFY(publisher.waitForFinished(60000));
    QVERIFY2(publisher.exitCode() == 0, publisher.readAllStandardError().constData());

    (**m_dialogs).boxes.clear();
    const Shown after = openVersionPanel(
        main, [](VersionPanel &panel) { click(&panel, QStringLiteral("btnUpgrade")); });
    QCOMPARE(after.announced, QStringLiteral("1.0.0.2"));
    QCOMPARE(after.verdict,
             QStringLiteral(
                 "应用服务器发布了新版本 1.0.0.2，本机客户端的版本是 1.0.0.1：请升级客户端。"));
    QVERIFY(after.upgradeButton);
    // The upgrader was started as the login's version label starts it, and the program ended
    // without asking.
    QCOMPARE(m_platform->opened,
             QStringList{Global().GetAppPath() + QStringLiteral("ZQUpgrade.exe")});
    QVERIFY(!main.isVisible());
    QCOMPARE(messages(**m_dialogs), QStringList());
}

QTEST_MAIN(tst_VersionPanel)
#include "tst_versionpanel.moc"
