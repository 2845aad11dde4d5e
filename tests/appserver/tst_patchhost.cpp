// The patch service as tarvo-appserver hosts it: on the patch port beside the channel, telling
// workstations the site's newest client version as the configuration file holds it at each
// exchange; and a server that cannot have its patch port does not start.
#include "AppServerFixture.h"

#include "ClientReleases.h"
#include "PatchClient.h"
#include "PatchHost.h"
#include "ReleaseStore.h"
#include "SigningKey.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <future>

using namespace AppServerTest;
using Tarvo::Patch::PatchClient;

class tst_PatchHost : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void announcesTheConfiguredVersion();
    void announcesTheNewestPublishedRelease();
    void patchPortTaken();

private:
    void configure(const QString &newestVersion);
    // What a workstation at 1.0.0.1 is told on `port`; the server answers on this thread's
    // event loop meanwhile.
    PatchClient::Outcome ask(quint16 port);

    std::unique_ptr<ServerSite> m_site;
};

void tst_PatchHost::init()
{
    m_site = std::make_unique<ServerSite>(ServerSite::Engine::Embedded);
    QVERIFY2(m_site->error().isEmpty(), qPrintable(m_site->error()));
}

void tst_PatchHost::cleanup()
{
    m_site.reset();
}

void tst_PatchHost::configure(const QString &newestVersion)
{
    QSettings ini(m_site->configFile(), QSettings::IniFormat);
    if (newestVersion.isNull())
        ini.remove(QStringLiteral("Patch/NewestVersion"));
    else
        ini.setValue(QStringLiteral("Patch/NewestVersion"), newestVersion);
}

PatchClient::Outcome tst_PatchHost::ask(quint16 port)
{
    PatchClient client;
    client.setHost(QStringLiteral("127.0.0.1"));
    client.setPort(port);
    std::future<PatchClient::Outcome> asked = std::async(
        std::launch::async, [client] { return client.exchange(QStringLiteral("1.0.0.1")); });
    while (asked.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QTest::qWait(5);
    return asked.get();
}

// The version as the file holds it when each workstation asks: changed and taken away while the
// server runs, no restart.
void tst_PatchHost::announcesTheConfiguredVersion()
{
    configure(QStringLiteral("1.0.0.2"));
    const ServerConfig config = m_site->config();
    ApplicationServer server(config);
    auto host = std::make_unique<PatchHost>([config] { return newestClientVersion(config); });
    PatchHost *patch = host.get();
    server.hostService(std::move(host), 0);
    const Result<> started = server.start();
    QVERIFY2(started, qPrintable(errorOf(started)));
    QVERIFY(patch->port() != 0);

    PatchClient::Outcome outcome = ask(patch->port());
    QCOMPARE(outcome.version, QStringLiteral("1.0.0.2"));
    QCOMPARE(outcome.failure, QString());

    configure(QStringLiteral("1.0.0.3"));
    QCOMPARE(ask(patch->port()).version, QStringLiteral("1.0.0.3"));
    configure(QString()); // nothing to announce
    outcome = ask(patch->port());
    QCOMPARE(outcome.version, QString());
    QCOMPARE(outcome.failure, QString()); // 303, then the closing reply
    configure(QStringLiteral("next"));    // not a version: nothing announced, the log says why
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("NewestVersion")));
    QCOMPARE(ask(patch->port()).version, QString());

    QSignalSpy stopped(&server, &ApplicationServer::stopped);
    server.stop();
    QVERIFY(stopped.count() == 1 || stopped.wait(30000));
    QCOMPARE(patch->port(), quint16(0));
}

// With a release store the newest release published there is announced — a release published
// while the server runs at the next exchange — and [Patch] NewestVersion no longer counts, so a
// workstation is never sent to fetch a version that is not there.
void tst_PatchHost::announcesTheNewestPublishedRelease()
{
    configure(QStringLiteral("1.0.0.9"));
    const QString store = m_site->path() + QStringLiteral("/releases");
    QSettings(m_site->configFile(), QSettings::IniFormat).setValue(QStringLiteral("Releases/Folder"), QStringLiteral("releases"));
    const ServerConfig config = m_site->config();
    QCOMPARE(config.releaseFolder, store);
    ApplicationServer server(config);
    auto host = std::make_unique<PatchHost>([config] { return newestClientVersion(config); });
    PatchHost *patch = host.get();
    server.hostService(std::move(host), 0);
    const Result<> started = server.start();
    QVERIFY2(started, qPrintable(errorOf(started)));

    // Nothing published yet: nothing announced, whatever NewestVersion says.
    QCOMPARE(ask(patch->port()).version, QString());

    const Result<Release::SigningKey> key = Release::SigningKey::generate();
    QVERIFY(key);
    const QString build = m_site->path() + QStringLiteral("/build");
    QVERIFY(QDir().mkpath(build));
    QFile program(build + QStringLiteral("/Tarvo"));
    QVERIFY(program.open(QIODevice::WriteOnly) && program.write("program") == 7);
    program.close();
    Release::ReleaseStore releases(store);
    QVERIFY(releases.publish(build, TVersion(QStringLiteral("1.0.0.2")), *key));
    QCOMPARE(ask(patch->port()).version, QStringLiteral("1.0.0.2"));
    QVERIFY(releases.publish(build, TVersion(QStringLiteral("1.0.0.10")), *key));
    QCOMPARE(ask(patch->port()).version, QStringLiteral("1.0.0.10"));

    QSignalSpy stopped(&server, &ApplicationServer::stopped);
    server.stop();
    QVERIFY(stopped.count() == 1 || stopped.wait(30000));
}

// Another program on the patch port: the server does not start, and says which service and
// which port; the channel does not stay open either.
void tst_PatchHost::patchPortTaken()
{
    QTcpServer other;
    QVERIFY(other.listen(QHostAddress::LocalHost));
    const ServerConfig config = m_site->config();
    ApplicationServer server(config);
    server.hostService(
        std::make_unique<PatchHost>([config] { return newestClientVersion(config); }),
        other.serverPort());
    const Result<> started = server.start();
    QVERIFY(!started);
    QVERIFY2(errorOf(started).contains(QStringLiteral("patch service")),
             qPrintable(errorOf(started)));
    QVERIFY2(errorOf(started).contains(QString::number(other.serverPort())),
             qPrintable(errorOf(started)));
    QVERIFY(!server.channel().isListening());
}

QTEST_GUILESS_MAIN(tst_PatchHost)
#include "tst_patchhost.moc"
