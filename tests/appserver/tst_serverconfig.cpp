// The server's configuration file as an administrator writes it: what is read, every mistake
// reported with what is wrong, and the commands that write it keeping secrets out of it.
#include "ServerConfig.h"

#include "ScramVerifier.h"
#include "StringCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace Tarvo::AppServer;
using Tarvo::StringCodec;
using Tarvo::Channel::ScramVerifier;

class tst_ServerConfig : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void aValidFile();
    void defaults();
    void mistakes_data();
    void mistakes();
    void unknownKeysAreWarnings();
    void setOrganisationStoresOnlyTheVerifier();
    void setOrganisationMendsAWrongCount();
    void setMasterEncodesThePassword();
    void reachAndSecrets();

private:
    // A file that is right, then `ini` written over it.
    void write(const QString &ini);
    ServerConfig read(ServerConfig::Report *report) { return ServerConfig::read(m_file, report); }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_file;
    QString m_siteKey;
    std::optional<ScramVerifier> m_verifier; // of a real cost, made once
};

void tst_ServerConfig::initTestCase()
{
    m_verifier = ScramVerifier::make(QStringLiteral("p"));
}

void tst_ServerConfig::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_file = m_dir->filePath(QStringLiteral("tarvo-appserver.ini"));
    m_siteKey = QString::fromLatin1(StringCodec::generateSiteKey());
    QDir(m_dir->path()).mkpath(QStringLiteral("Data"));
}

void tst_ServerConfig::write(const QString &ini)
{
    QFile file(m_file);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QString text = QStringLiteral("[Security]\nSiteKey=%1\n").arg(m_siteKey) + ini;
    file.write(text.toUtf8());
    // As an administrator keeps it: for the server's user alone.
    QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    file.close();
    if (!text.contains(QLatin1String("[Organisations]"))) {
        QVERIFY(ServerConfig::setOrganisation(
            m_file, QStringLiteral("HQ"), *m_verifier, QStringList{QStringLiteral("A01")}));
    }
}

void tst_ServerConfig::aValidFile()
{
    write(QStringLiteral("[Server]\nListenAddress=127.0.0.1\nChannelPort=9095\nUserPort=9090\n"
                         "PatchPort=9091\nNoticePollMs=250\n"
                         "[Limits]\nMaxFrameBytes=1048576\nIdleTimeoutMs=60000\nStopGraceMs=5000\n"
                         "StatementTimeoutMs=20000\nMaxSessions=40\n"
                         "[Throttle]\nFirstDelayMs=100\nLockoutFailures=3\n"
                         "[Engine]\nType=embedded\nDataFolder=Data\n"
                         "[Releases]\nFolder=releases\nPrivateKey=../keys/publisher.pem\n"));
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("releases")));
    ServerConfig::Report report;
    const ServerConfig config = read(&report);
    QVERIFY2(report.ok(), qPrintable(report.errors.join(QLatin1Char('\n'))));
    QVERIFY2(report.warnings.isEmpty(), qPrintable(report.warnings.join(QLatin1Char('\n'))));
    QCOMPARE(config.listenAddress, QHostAddress(QHostAddress::LocalHost));
    QCOMPARE(config.channelPort, quint16(9095));
    QCOMPARE(config.userPort, quint16(9090));
    QCOMPARE(config.patchPort, quint16(9091));
    QCOMPARE(config.noticePollMs, 250);
    QCOMPARE(config.channel.address, QHostAddress(QHostAddress::LocalHost));
    QCOMPARE(config.channel.port, quint16(9095));
    QCOMPARE(config.channel.maxFrameSize, qint64(1048576));
    QCOMPARE(config.channel.idleTimeoutMs, 60000);
    QCOMPARE(config.channel.stopGraceMs, 5000);
    QCOMPARE(config.channel.statementTimeoutMs, 20000);
    QCOMPARE(config.channel.maxSessions, 40);
    // The server's connections make no value larger than a frame, and time out with a request.
    QCOMPARE(config.engine.limits.maxValueBytes, qint64(1048576));
    QCOMPARE(config.engine.limits.maxDrainedBytes, qint64(4 * 1048576));
    QCOMPARE(config.engine.limits.statementTimeoutMs, 20000);
    QCOMPARE(config.engine.newConnection()->limits().maxValueBytes, qint64(1048576));
    QCOMPARE(config.channel.throttle.firstDelayMs, 100);
    QCOMPARE(config.channel.throttle.lockoutFailures, 3);
    QCOMPARE(config.channel.engine, QStringLiteral("embedded"));
    QVERIFY(!config.channel.tls);
    QCOMPARE(config.engine.dataFolder, m_dir->filePath(QStringLiteral("Data")));
    QCOMPARE(config.engine.siteKey, m_siteKey.toLatin1());
    QCOMPARE(config.organisations.keys(), QStringList{QStringLiteral("HQ")});
    // Paths beside the file.
    QCOMPARE(config.releaseFolder, m_dir->filePath(QStringLiteral("releases")));
    QCOMPARE(config.releasePrivateKey,
             QDir::cleanPath(m_dir->filePath(QStringLiteral("../keys/publisher.pem"))));
}

void tst_ServerConfig::defaults()
{
    write({});
    ServerConfig::Report report;
    const ServerConfig config = read(&report);
    QVERIFY2(report.ok(), qPrintable(report.errors.join(QLatin1Char('\n'))));
    QCOMPARE(config.listenAddress, QHostAddress(QHostAddress::Any));
    QCOMPARE(config.channelPort, quint16(8095));
    QCOMPARE(config.userPort, quint16(8090));
    QCOMPARE(config.patchPort, quint16(8091));
    QCOMPARE(config.noticePollMs, 1000);
    QCOMPARE(config.engine.type, QStringLiteral("embedded"));
    QCOMPARE(config.engine.master.host, QStringLiteral("(local)"));
    QCOMPARE(config.engine.master.database, QStringLiteral("master"));
    QCOMPARE(config.channel.maxFrameSize, qint64(16 * 1024 * 1024));
    QCOMPARE(config.channel.statementTimeoutMs, 100000);
    QCOMPARE(config.channel.maxSessions, 256);
    QCOMPARE(config.engine.limits.maxValueBytes, qint64(16 * 1024 * 1024));
    // No releases unless a store is named.
    QVERIFY(config.releaseFolder.isEmpty());
    QVERIFY(config.releasePrivateKey.isEmpty());

    // A store that is not there yet is only a warning: the first publish makes it.
    write(QStringLiteral("[Releases]\nFolder=releases\n"));
    ServerConfig::Report missing;
    read(&missing);
    QVERIFY(missing.ok());
    QCOMPARE(missing.warnings.size(), 1);
    QVERIFY2(missing.warnings.first().contains(QStringLiteral("[Releases] Folder")),
             qPrintable(missing.warnings.first()));
}

void tst_ServerConfig::mistakes_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("error"); // a part of the one error reported

    QTest::newRow("port not a number") << QStringLiteral("[Server]\nChannelPort=eighty\n")
                                       << QStringLiteral("[Server] ChannelPort 的值“eighty”无效");
    QTest::newRow("port out of range") << QStringLiteral("[Server]\nUserPort=70000\n")
                                       << QStringLiteral("[Server] UserPort 的值“70000”无效");
    QTest::newRow("ports the same")
        << QStringLiteral("[Server]\nChannelPort=8090\n") << QStringLiteral("必须各不相同");
    QTest::newRow("address") << QStringLiteral("[Server]\nListenAddress=server.local\n")
                             << QStringLiteral("“server.local”不是 IP 地址");
    QTest::newRow("limit too small") << QStringLiteral("[Limits]\nMaxFrameBytes=10\n")
                                     << QStringLiteral("[Limits] MaxFrameBytes 的值“10”无效");
    QTest::newRow("no sessions") << QStringLiteral("[Limits]\nMaxSessions=0\n")
                                 << QStringLiteral("[Limits] MaxSessions 的值“0”无效");
    QTest::newRow("time-out below zero")
        << QStringLiteral("[Limits]\nStatementTimeoutMs=-1\n")
        << QStringLiteral("[Limits] StatementTimeoutMs 的值“-1”无效");
    QTest::newRow("engine") << QStringLiteral("[Engine]\nType=oracle\n")
                            << QStringLiteral("[Engine] Type 的值“oracle”无效");
    QTest::newRow("data folder") << QStringLiteral("[Engine]\nDataFolder=Nowhere\n")
                                 << QStringLiteral("数据文件夹");
    QTest::newRow("certificate without key")
        << QStringLiteral("[Tls]\nCertificate=server.pem\n") << QStringLiteral("必须同时给出");
    QTest::newRow("certificate missing")
        << QStringLiteral("[Tls]\nCertificate=server.pem\nPrivateKey=server.key\n")
        << QStringLiteral("[Tls] 证书或私钥无法使用");
    QTest::newRow("no organisation")
        << QStringLiteral("[Organisations]\nsize=0\n") << QStringLiteral("没有任何组织机构");
    QTest::newRow("bad verifier") << QStringLiteral(
        "[Organisations]\n1\\Name=HQ\n1\\Verifier=plain-pass\nsize=1\n")
                                  << QStringLiteral("组织机构“HQ”的口令校验值（Verifier）无效");
    QTest::newRow("organisation twice (NFKC)")
        << QStringLiteral("[Organisations]\n1\\Name=ABC\n1\\Verifier=%1\n2\\Name="
                          "ＡＢＣ\n2\\Verifier=%1\nsize=2\n")
               .arg(ScramVerifier::make(QStringLiteral("p"), 4096).toString())
        << QStringLiteral("组织机构“ＡＢＣ”出现了不止一次");
    // Read at once: every entry the size counted was read and reported.
    QTest::newRow("organisation count beyond the entries")
        << QStringLiteral("[Organisations]\n1\\Name=HQ\n1\\Verifier=%1\nsize=100000000\n")
               .arg(ScramVerifier::make(QStringLiteral("p"), 4096).toString())
        << QStringLiteral("[Organisations] size 的值“100000000”无效：文件中只有 1 项");
    QTest::newRow("newest client version not a version")
        << QStringLiteral("[Patch]\nNewestVersion=1.0.x\n")
        << QStringLiteral("[Patch] NewestVersion 的值“1.0.x”无效");
    QTest::newRow("master password not ours")
        << QStringLiteral("[Master]\nPassword=%%%%\n")
        << QStringLiteral("[Master] Password 无法用站点密钥解开");
}

void tst_ServerConfig::mistakes()
{
    QFETCH(QString, ini);
    QFETCH(QString, error);
    write(ini);
    ServerConfig::Report report;
    read(&report);
    QCOMPARE(report.errors.size(), 1);
    QVERIFY2(report.errors[0].contains(error), qPrintable(report.errors[0]));
}

void tst_ServerConfig::unknownKeysAreWarnings()
{
    write(QStringLiteral("[Server]\nChanelPort=9000\n[Limit]\nMaxCursors=3\n"));
    ServerConfig::Report report;
    const ServerConfig config = read(&report);
    QVERIFY(report.ok());
    QCOMPARE(report.warnings.size(), 2);
    QVERIFY2(
        report.warnings.join(QLatin1Char('\n')).contains(QStringLiteral("[Server] ChanelPort")),
        qPrintable(report.warnings.join(QLatin1Char('\n'))));
    QCOMPARE(config.channelPort, quint16(8095));

    // And no file at all is an error that names it.
    QFile::remove(m_file);
    ServerConfig::Report missing;
    read(&missing);
    QCOMPARE(missing.errors.size(), 1);
    QVERIFY(missing.errors[0].contains(QStringLiteral("不存在")));
}

void tst_ServerConfig::setOrganisationStoresOnlyTheVerifier()
{
    write({});
    const QString pass = QStringLiteral("sehr geheim 口令");
    QVERIFY(ServerConfig::setOrganisation(
        m_file, QStringLiteral("华东分公司"), ScramVerifier::make(pass, 4096)));
    // Changing a pass replaces the entry; a name that NFKC makes equal is the same organisation.
    QVERIFY(ServerConfig::setOrganisation(
        m_file, QStringLiteral("ＨＱ"), ScramVerifier::make(pass, 4096)));
    ServerConfig::Report report;
    const ServerConfig config = read(&report);
    QVERIFY2(report.ok(), qPrintable(report.errors.join(QLatin1Char('\n'))));
    QCOMPARE(config.organisations.size(), 2);
    QVERIFY(config.organisations.contains(QStringLiteral("华东分公司")));
    QVERIFY(config.organisations.contains(QStringLiteral("HQ")));
    const ScramVerifier verifier = *config.organisations.constFind(QStringLiteral("HQ"));
    QCOMPARE(ScramVerifier::make(pass, verifier.salt(), verifier.iterations()), verifier);

    QFile file(m_file);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY(!text.contains(pass));
    // The names stay readable in the file.
    QVERIFY2(text.contains(QStringLiteral("华东分公司")), qPrintable(text));
}

void tst_ServerConfig::setOrganisationMendsAWrongCount()
{
    const QString verifier = ScramVerifier::make(QStringLiteral("p"), 4096).toString();
    write(QStringLiteral("[Organisations]\n1\\Name=HQ\n1\\Verifier=%1\nsize=100000000\n").arg(verifier));
    QVERIFY(ServerConfig::setOrganisation(m_file, QStringLiteral("华东分公司"),
                                          ScramVerifier::make(QStringLiteral("q"), 4096)));
    ServerConfig::Report report;
    const ServerConfig config = read(&report);
    QVERIFY2(report.ok(), qPrintable(report.errors.join(QLatin1Char('\n'))));
    QCOMPARE(config.organisations.size(), 2);
    QVERIFY(config.organisations.contains(QStringLiteral("HQ")));
    QVERIFY(config.organisations.contains(QStringLiteral("华东分公司")));
}

void tst_ServerConfig::setMasterEncodesThePassword()
{
    write(QStringLiteral("[Engine]\nType=sqlserver\n"));
    Tarvo::Database::ConnectionSettings master;
    master.host = QStringLiteral("db01,1433");
    master.user = QStringLiteral("tarvo");
    master.password = QStringLiteral("Pa;ss=word");
    master.database = QStringLiteral("catalogue");
    QVERIFY(ServerConfig::setMaster(m_file, master));
    QFile file(m_file);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!QString::fromUtf8(file.readAll()).contains(master.password));
    ServerConfig::Report report;
    const ServerConfig config = read(&report);
    QVERIFY2(report.ok(), qPrintable(report.errors.join(QLatin1Char('\n'))));
    QCOMPARE(config.engine.master, master);
    QCOMPARE(config.channel.engine, QStringLiteral("sqlserver"));
}

void tst_ServerConfig::reachAndSecrets()
{
    write(QStringLiteral(
        "[Tls]\nAllowPlain=true\n[Connections]\nMaxPending=50\nMaxPendingPerAddress=5\n"
        "MaxSessionsPerOrganisation=7\nAcceptRetryMs=300\n"));
    // Only the pass changes: the account sets stay; given, they are replaced.
    QVERIFY(ServerConfig::setOrganisation(m_file, QStringLiteral("HQ"), *m_verifier));
    QVERIFY(ServerConfig::setOrganisation(
        m_file,
        QStringLiteral("华东分公司"),
        *m_verifier,
        ServerConfig::parseAccountSets(QStringLiteral(" A01, A02,,A01 "))));
    // An old verifier of few iterations, and an organisation that reaches nothing: warnings.
    QVERIFY(ServerConfig::setOrganisation(
        m_file, QStringLiteral("Old"), ScramVerifier::make(QStringLiteral("p"), 4096)));
    QVERIFY(!(QFileInfo(m_file).permissions() & QFileDevice::Permissions(0x0077)));
    ServerConfig::Report report;
    const ServerConfig config = read(&report);
    QVERIFY2(report.ok(), qPrintable(report.errors.join(QLatin1Char('\n'))));
    QCOMPARE(config.organisationAccountSets.value(QStringLiteral("HQ")),
             QStringList{QStringLiteral("A01")});
    QCOMPARE(config.organisationAccountSets.value(QStringLiteral("华东分公司")),
             (QStringList{QStringLiteral("A01"), QStringLiteral("A02")}));
    QCOMPARE(config.organisationAccountSets.value(QStringLiteral("Old")), QStringList());
    const QString warnings = report.warnings.join(QLatin1Char('\n'));
    QCOMPARE(report.warnings.size(), 2);
    QVERIFY2(warnings.contains(QStringLiteral("组织机构“Old”没有指定账套")), qPrintable(warnings));
    QVERIFY2(warnings.contains(QStringLiteral("只用了 4096 次迭代")), qPrintable(warnings));
    QVERIFY2(warnings.contains(QStringLiteral("AllowPlain=true")) == false,
             qPrintable(warnings)); // no TLS here
    QVERIFY(config.channel.allowPlain);
    QCOMPARE(config.channel.connections.maxPending, 50);
    QCOMPARE(config.channel.connections.maxPendingPerAddress, 5);
    QCOMPARE(config.channel.connections.acceptRetryMs, 300);
    QCOMPARE(config.channel.maxSessionsPerOrganisation, 7);
    // The key of unknown organisations' salts is the site's: the same at every reading.
    QCOMPARE(config.channel.unknownOrganisationKey.size(), 32);
    ServerConfig::Report again;
    QCOMPARE(read(&again).channel.unknownOrganisationKey, config.channel.unknownOrganisationKey);

    // Readable by others: refused, with what to do.
    QVERIFY(QFile::setPermissions(
        m_file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    ServerConfig::Report open;
    read(&open);
    QCOMPARE(open.errors.size(), 1);
    QVERIFY2(open.errors[0].contains(QStringLiteral("chmod 600 ") + m_file),
             qPrintable(open.errors[0]));
}

QTEST_GUILESS_MAIN(tst_ServerConfig)
#include "tst_serverconfig.moc"
