// The upgrade end to end, as a site lives it: tarvo-appserver runs as a process on a real site
// (account sets 7 → A01/Sales and 9 → A02/Stock) with its release store and patch service; a
// workstation installation at 1.0.0.1 in connect mode 1002 with the site's public key; the
// publisher publishes 1.0.0.2 with `tarvo-appserver publish`. The middle-tier login refuses with
// the patch message; a click on its version label starts the real ZQUpgrade.exe of the
// installation, which replaces the files and starts the new "Tarvo"; the installation then
// reports 1.0.0.2 and signs in. A release with one altered byte, an unsigned one, and an upgrade
// killed half-way each leave the old installation whole, reporting 1.0.0.1 and working.
#include "../appserver/AppServerFixture.h"
#include "../midtier/ServerProcess.h"
#include "Installation.h"
#include "RecordingDialogService.h"
#include "ReleaseFixture.h"
#include "UpgraderMessageWatch.h"
#include "WidgetDriver.h"

#include "ufrmSYS_ROBaseLogin.h"

#include "CacheService.h"
#include "DBAccess.h"
#include "ErrorHandlingApplication.h"
#include "Global.h"
#include "InstalledRelease.h"
#include "SigningKey.h"
#include "UpgraderProgram.h"
#include "ZQApplication.h"
#include "ZQConfiguration.h"

#include <QComboBox>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>

using Tarvo::ErrorHandlingApplication;

using namespace WidgetDriver;
using namespace AppServerTest;

namespace {

const QString OldVersion = QStringLiteral("1.0.0.1");
const QString NewVersion = QStringLiteral("1.0.0.2");
const QString PatchMessage = QStringLiteral("当前版本获有补丁未下载，无法继续操作！");
const QString BuiltUpgrader = QStringLiteral(APPDIR "ZQUpgrade.exe");

QByteArray readAll(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The program files of a version: the program itself, a script that notes in `marker` which
// version was started; the real upgrader; a translation; from 1.0.0.2 on a report package in a
// folder of its own.
FileSet programFiles(const QString &version, const QString &marker)
{
    FileSet files{
        {QStringLiteral("Tarvo"),
         {"#!/bin/sh\necho " + version.toLatin1() + " >> '" + marker.toUtf8() + "'\n", true}},
        {QStringLiteral("ZQUpgrade.exe"), {readAll(BuiltUpgrader), true}},
        {QStringLiteral("translations/tarvo_zh_CN.qm"), {"texts " + version.toLatin1()}},
    };
    if (version != OldVersion)
        files.insert(QStringLiteral("plugins/reports/ZQReport.BPL"),
                     {"report package " + version.toLatin1()});
    return files;
}

} // namespace

class tst_UpgradeEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void upgradeFromTheLoginToTheNewProgram();
    void refusedOrInterruptedUpgradeLeavesTheOldInstallation_data();
    void refusedOrInterruptedUpgradeLeavesTheOldInstallation();

private:
    QString channelString() const
    {
        return QStringLiteral("Host=127.0.0.1;Port=%1;Organ=%2;OrganPass=%3")
            .arg(m_server->channelPort())
            .arg(Organisation, Pass);
    }
    QString appFolder() const { return m_workstation->path(); }
    QString marker() const { return m_scratch.filePath(QStringLiteral("started.txt")); }
    // `tarvo-appserver publish` of the files of `version`, as the publisher runs it.
    QString publish(const QString &version);
    // The program's next start on the installation: the framework initialised again.
    void restartProgram();
    std::unique_ptr<TfrmSYS_ROBaseLogin> showLogin();
    // The middle-tier login as a person fills it in for A02|Stock: the messages it answered with
    // (none when it signed in), and its result in `result`.
    QString signIn(const QString &user, const QString &password, int *result);

    std::unique_ptr<ServerSite> m_site;
    std::unique_ptr<ServerProcess> m_server;
    QString m_keyFile;
    QString m_publicKey;
    QTemporaryDir m_scratch;
    std::unique_ptr<Installation> m_workstation;
    std::unique_ptr<ScopedDialogRecorder> m_dialogs;
};

void tst_UpgradeEndToEnd::initTestCase()
{
    // The upgrader and the programs it starts run as processes of their own, without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QVERIFY(QFileInfo(BuiltUpgrader).isExecutable());
    m_site = std::make_unique<ServerSite>(ServerSite::Engine::Embedded);
    QVERIFY2(m_site->error().isEmpty(), qPrintable(m_site->error()));

    // The publisher's key pair: the private half in a file of the publisher's, the public half
    // for the workstations' configuration.
    const Tarvo::Result<Tarvo::Release::SigningKey> key = Tarvo::Release::SigningKey::generate();
    QVERIFY(key);
    m_keyFile = m_scratch.filePath(QStringLiteral("publisher.pem"));
    QVERIFY(key->writePemFile(m_keyFile));
    m_publicKey = QString::fromLatin1(key->publicKey().toBase64());
    {
        QTcpServer channel, user, patch;
        QVERIFY(channel.listen(QHostAddress::LocalHost) && user.listen(QHostAddress::LocalHost)
                && patch.listen(QHostAddress::LocalHost));
        QSettings ini(m_site->configFile(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Server/ChannelPort"), channel.serverPort());
        ini.setValue(QStringLiteral("Server/UserPort"), user.serverPort());
        ini.setValue(QStringLiteral("Server/PatchPort"), patch.serverPort());
        ini.setValue(QStringLiteral("Releases/Folder"), QStringLiteral("releases"));
    }
    m_server = std::make_unique<ServerProcess>(m_site->configFile());
    const QString started = m_server->start();
    QVERIFY2(started.isEmpty(), qPrintable(started));
}

void tst_UpgradeEndToEnd::cleanupTestCase()
{
    m_server.reset();
    m_site.reset();
}

void tst_UpgradeEndToEnd::init()
{
    QVERIFY(QDir(m_site->path() + QStringLiteral("/releases")).removeRecursively());
    QFile::remove(marker());

    // A workstation of the site at 1.0.0.1, in middle-tier mode, installed with the publisher's
    // public key.
    m_workstation = std::make_unique<Installation>();
    m_dialogs = std::make_unique<ScopedDialogRecorder>();
    QVERIFY(writeTestFiles(appFolder(), programFiles(OldVersion, marker())));
    QVERIFY(writeTestFiles(appFolder(),
                           {{QStringLiteral("ReleaseKey.pub"), {m_publicKey.toLatin1() + '\n'}}}));
    TZQConfiguration &configuration = Global().GetConfiguration();
    const QSettings server(m_site->configFile(), QSettings::IniFormat);
    configuration.SetNodeValue(QStringLiteral("Security/SiteKey"),
                               server.value(QStringLiteral("Security/SiteKey")).toString());
    configuration.SetNodeValue(QStringLiteral("ConnectMode"), QStringLiteral("1002"));
    configuration.SetNodeValue(QStringLiteral("Version"), OldVersion);
    configuration.SetNodeValue(QStringLiteral("UserPort"),
                               server.value(QStringLiteral("Server/UserPort")).toString());
    configuration.SetNodeValue(QStringLiteral("PatchPort"),
                               server.value(QStringLiteral("Server/PatchPort")).toString());
    configuration.SetConStr(channelString());
    restartProgram(); // reads the configuration as the program's start does
    QCOMPARE(Global().GetConfiguration().GetVersion(), OldVersion);
}

void tst_UpgradeEndToEnd::cleanup()
{
    if (const auto cache = Global().GetCacheService()) {
        if (auto listener = qobject_cast<ICacheListener *>(cache->GetObject()))
            listener->Stop();
    }
    if (const auto access = Global().GetDBAccess())
        access->SetConnected(false);
    m_dialogs.reset();
    m_workstation.reset();
}

QString tst_UpgradeEndToEnd::publish(const QString &version)
{
    const QString build = m_scratch.filePath(QStringLiteral("build-") + version);
    QDir(build).removeRecursively();
    if (!writeTestFiles(build, programFiles(version, marker())))
        return QStringLiteral("cannot write the build folder");
    QProcess publisher;
    publisher.start(QStringLiteral(APPDIR "tarvo-appserver"),
                    {QStringLiteral("publish"),
                     build,
                     QStringLiteral("--version"),
                     version,
                     QStringLiteral("--private-key"),
                     m_keyFile,
                     QStringLiteral("--config"),
                     m_site->configFile()});
    if (!publisher.waitForFinished(60000) || publisher.exitStatus() != QProcess::NormalExit
        || publisher.exitCode() != 0)
        return QString::fromUtf8(publisher.readAllStandardError());
    return {};
}

void tst_UpgradeEndToEnd::restartProgram()
{
    if (const auto access = Global().GetDBAccess())
        access->SetConnected(false);
    ZQApplication::Finalize();
    ZQApplication::Initialize(appFolder());
}

std::unique_ptr<TfrmSYS_ROBaseLogin> tst_UpgradeEndToEnd::showLogin()
{
    auto login = std::make_unique<TfrmSYS_ROBaseLogin>();
    login->show();
    return login;
}

QString tst_UpgradeEndToEnd::signIn(const QString &user, const QString &password, int *result)
{
    auto login = showLogin();
    auto *accounts = control<QComboBox>(login.get(), QStringLiteral("cbbList"));
    accounts->setCurrentIndex(accounts->findText(QStringLiteral("A02|Stock")));
    replaceText(field(login.get(), QStringLiteral("edtFUser")), user);
    typeText(field(login.get(), QStringLiteral("edtFPassWord")), password);
    (**m_dialogs).boxes.clear();
    click(login.get(), QStringLiteral("btnLogin"));
    *result = login->result();
    return messages(**m_dialogs).join(QLatin1Char('\n'));
}

void tst_UpgradeEndToEnd::upgradeFromTheLoginToTheNewProgram()
{
    const QString published = publish(NewVersion);
    QVERIFY2(published.isEmpty(), qPrintable(published));

    // The patch gate: the login shows the announced version and refuses.
    int result = -1;
    QCOMPARE(signIn(QStringLiteral("0002"), UserPassword, &result), PatchMessage);
    QCOMPARE(result, 0);

    // A click on the version label starts the installation's upgrader and ends the login.
    {
        auto login = showLogin();
        auto *version = control<QLabel>(login.get(), QStringLiteral("lblVersion"));
        QCOMPARE(version->text(), NewVersion);
        QTest::mouseClick(version, Qt::LeftButton);
        QCOMPARE(login->result(), 2);
    }
    // The real ZQUpgrade.exe, a process of its own, replaces the files and starts "Tarvo" — the
    // new one.
    QTRY_COMPARE_WITH_TIMEOUT(readAll(marker()), QByteArray("1.0.0.2\n"), 60000);
    QTRY_VERIFY(!QFileInfo::exists(appFolder() + QStringLiteral(".upgrade.lock")));
    QVERIFY(!QFileInfo::exists(appFolder() + QStringLiteral(".upgrade")));
    const FileSet now = snapshot(appFolder());
    const FileSet release = programFiles(NewVersion, marker());
    for (auto it = release.cbegin(); it != release.cend(); ++it)
        QVERIFY2(now.value(it.key()) == it.value(), qPrintable(it.key()));
    QCOMPARE(Tarvo::Release::InstalledRelease::version(appFolder()), NewVersion);

    // The installation reports 1.0.0.2 and signs in through the server.
    restartProgram();
    QCOMPARE(Global().GetConfiguration().GetVersion(), NewVersion);
    QCOMPARE(signIn(QStringLiteral("0002"), UserPassword, &result), QString());
    QCOMPARE(result, 1);
    QCOMPARE(Global().GetUser().Name, StockUser);
}

void tst_UpgradeEndToEnd::refusedOrInterruptedUpgradeLeavesTheOldInstallation_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message"); // a part of what the upgrader says
    QTest::newRow("one byte altered on the server") << "altered"
                                                    << "文件“ZQUpgrade.exe”与升级包的清单不符";
    QTest::newRow("unsigned") << "unsigned"
                              << "升级包没有签名，不能安装。";
    QTest::newRow("killed half-way through replacing") << "killed"
                                                       << "";
}

void tst_UpgradeEndToEnd::refusedOrInterruptedUpgradeLeavesTheOldInstallation()
{
    QFETCH(QString, fault);
    QFETCH(QString, message);
    const QString published = publish(NewVersion);
    QVERIFY2(published.isEmpty(), qPrintable(published));
    const QString release = m_site->path() + QStringLiteral("/releases/") + NewVersion;
    const FileSet before = snapshot(appFolder());

    if (fault == QLatin1String("killed")) {
        // The upgrader's own run against the server, killed once the program and the upgrader
        // are replaced and the rest is not: the folder is half the new release.
        QProcess child;
        child.start(QStringLiteral(INSTALL_CHILD),
                    {QStringLiteral("configured"),
                     appFolder(),
                     QString(),
                     QStringLiteral("place plugins/reports/ZQReport.BPL")});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QCOMPARE(readAll(appFolder() + QStringLiteral("/Tarvo")),
                 programFiles(NewVersion, marker()).value(QStringLiteral("Tarvo")).bytes);
        QVERIFY(snapshot(appFolder()) != before);
    } else {
        if (fault == QLatin1String("altered")) {
            QFile file(release + QStringLiteral("/files/ZQUpgrade.exe"));
            QVERIFY(file.open(QIODevice::ReadWrite) && file.seek(file.size() / 2));
            const char byte = file.peek(1).at(0);
            QCOMPARE(file.write(QByteArray(1, char(byte ^ 0x01))), qint64(1));
        } else {
            QVERIFY(QFile::remove(release + QStringLiteral("/Release.sig")));
        }
        // ZQUpgrade.exe as the installation runs it; the message read, then closed.
        const UpgraderMessageWatch watch;
        QCOMPARE(Tarvo::Upgrader::UpgraderProgram(appFolder()).exec(), 1);
        const QString shown = watch.shown();
        QVERIFY2(shown.contains(message), qPrintable(shown));
        QVERIFY2(shown.endsWith(QStringLiteral("本机的程序没有改动，仍是版本 1.0.0.1。")),
                 qPrintable(shown));
        // The old program is started again.
        QTRY_COMPARE_WITH_TIMEOUT(readAll(marker()), QByteArray("1.0.0.1\n"), 30000);
    }

    // The program's next start: the old installation, whole, reporting 1.0.0.1 ...
    restartProgram();
    QCOMPARE(snapshot(appFolder()), before);
    QVERIFY(!QFileInfo::exists(appFolder() + QStringLiteral(".upgrade")));
    QCOMPARE(Global().GetConfiguration().GetVersion(), OldVersion);
    // ... and working: it reaches the server, lists the account sets and is held at the patch
    // gate as before.
    int result = -1;
    QCOMPARE(signIn(QStringLiteral("0002"), UserPassword, &result), PatchMessage);
    QCOMPARE(result, 0);
    {
        auto login = showLogin();
        QCOMPARE(control<QComboBox>(login.get(), QStringLiteral("cbbList"))->count(), 2);
    }
    // Once the release on the server is sound, the same installation upgrades.
    if (fault != QLatin1String("killed")) {
        QVERIFY(QDir(release).removeRecursively());
        const QString republished = publish(NewVersion);
        QVERIFY2(republished.isEmpty(), qPrintable(republished));
    }
    QFile::remove(marker());
    const UpgraderMessageWatch watch;
    QCOMPARE(Tarvo::Upgrader::UpgraderProgram(appFolder()).exec(), 0);
    QCOMPARE(watch.shown(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(readAll(marker()), QByteArray("1.0.0.2\n"), 30000);
    restartProgram();
    QCOMPARE(Global().GetConfiguration().GetVersion(), NewVersion);
}

int main(int argc, char *argv[])
{
    ErrorHandlingApplication app(argc, argv);
    tst_UpgradeEndToEnd test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_upgradeendtoend.moc"
