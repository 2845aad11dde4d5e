// Releases over the channel: the upgrader's source signs on to a real channel server on
// loopback, takes the newest release and its files from the server's release store, and the
// installation is upgraded — or, for every fault of the server or the way to it, left as it was.
#include "ChannelClient.h"
#include "ChannelReleaseSource.h"
#include "Platform.h"
#include "ReleaseStore.h"
#include "UpgraderProgram.h"
#include "UpgraderMessageWatch.h"

#include "TestServer.h"
#include "TestSite.h"

#include <QApplication>

#include <QTcpServer>

using namespace Tarvo::Release;
using Tarvo::Platform;
using Tarvo::Channel::PublishedRelease;
using Tarvo::Upgrader::ChannelReleaseSource;
using Tarvo::Upgrader::UpgraderProgram;
using Kind = UpgradeError::Kind;

Q_DECLARE_METATYPE(Tarvo::Release::UpgradeError::Kind)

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
} // namespace

class tst_ChannelReleaseSource : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void upgradesOverTheChannel();
    void faultsLeaveTheInstallation_data();
    void faultsLeaveTheInstallation();
    void chunkRequestsAreBounded();
    void upgraderFindsTheServerInItsConfiguration();
    void configurationWithoutAServer_data();
    void configurationWithoutAServer();

private:
    // The server offers the store's releases, with `serve` changing what it sends.
    void offerStore(std::function<void(PublishedRelease &)> change = {});

    std::unique_ptr<TestSite> m_site;
    std::unique_ptr<ChannelTest::TestServer> m_server;
    std::shared_ptr<ReleaseStore> m_store;
};

void tst_ChannelReleaseSource::init()
{
    m_site = std::make_unique<TestSite>();
    QVERIFY(m_site->isValid());
    m_server = std::make_unique<ChannelTest::TestServer>();
    QVERIFY(m_server->isListening());
    m_store = std::make_shared<ReleaseStore>(m_site->storeFolder());
}

void tst_ChannelReleaseSource::cleanup()
{
    m_server.reset();
    m_store.reset();
    m_site.reset();
}

void tst_ChannelReleaseSource::offerStore(std::function<void(PublishedRelease &)> change)
{
    std::shared_ptr<ReleaseStore> store = m_store;
    m_server->state().newestRelease
        = [store, change]() -> std::expected<std::optional<PublishedRelease>, QString> {
        const auto newest = store->newestRelease();
        if (!newest)
            return std::unexpected(newest.error());
        if (!*newest)
            return std::optional<PublishedRelease>();
        PublishedRelease release{(*newest)->manifest, (*newest)->signature};
        if (change)
            change(release);
        return release;
    };
    m_server->state().releaseChunk = [store](const QString &version,
                                             const QString &path,
                                             qint64 offset,
                                             qint64 length) -> std::expected<QByteArray, QString> {
        const auto chunk = store->readChunk(version, path, offset, length);
        if (!chunk)
            return std::unexpected(chunk.error());
        return *chunk;
    };
}

void tst_ChannelReleaseSource::upgradesOverTheChannel()
{
    QVERIFY(m_site->publish(QStringLiteral("1.0.0.2"), TestSite::programFiles102()));
    offerStore();
    ChannelReleaseSource source(ChannelTest::clientSettings(m_server->port()));
    QCOMPARE(m_site->upgrade(&source), std::nullopt);
    QCOMPARE(snapshot(m_site->appFolder()),
             m_site->expectedInstallation(TestSite::programFiles102(), QStringLiteral("1.0.0.2")));
    QCOMPARE(m_site->reportedVersion(), QStringLiteral("1.0.0.2"));
}

void tst_ChannelReleaseSource::faultsLeaveTheInstallation_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("message"); // a part of the message
    QTest::newRow("one byte altered in the store")
        << QStringLiteral("altered") << Kind::FileAltered << QStringLiteral("ZQDB.BPL");
    QTest::newRow("sent without its signature")
        << QStringLiteral("unsigned") << Kind::Unsigned << QStringLiteral("没有签名");
    QTest::newRow("another manifest under the signature")
        << QStringLiteral("swapped") << Kind::SignatureInvalid << QStringLiteral("签名不正确");
    QTest::newRow("nothing published")
        << QStringLiteral("none") << Kind::NoRelease << QStringLiteral("没有发布任何版本");
    QTest::newRow("server without releases") << QStringLiteral("no releases") << Kind::Unreachable
                                             << QStringLiteral("应用服务器不提供程序的升级");
    QTest::newRow("wrong organisation pass")
        << QStringLiteral("wrong pass") << Kind::Unreachable
        << QStringLiteral("连接应用服务器失败：中间层服务器不接受组织机构“华东分公司”或它的访问口令");
    QTest::newRow("nobody listening")
        << QStringLiteral("nobody") << Kind::Unreachable
        << QStringLiteral("连接应用服务器失败：无法连接中间层服务器 127.0.0.1:");
    QTest::newRow("store fails while downloading")
        << QStringLiteral("store fails") << Kind::Unreachable
        << QStringLiteral("下载“ZQDB.BPL”时出错");
}

void tst_ChannelReleaseSource::faultsLeaveTheInstallation()
{
    QFETCH(QString, fault);
    QFETCH(Kind, kind);
    QFETCH(QString, message);
    if (fault != QLatin1String("none"))
        QVERIFY(m_site->publish(QStringLiteral("1.0.0.2"), TestSite::programFiles102()));
    Tarvo::Channel::ClientSettings settings = ChannelTest::clientSettings(m_server->port());

    if (fault == QLatin1String("altered")) {
        QFile file(m_site->storeFolder() + QStringLiteral("/1.0.0.2/files/ZQDB.BPL"));
        QVERIFY(file.open(QIODevice::ReadWrite) && file.seek(300 * 1024));
        const char byte = file.peek(1).at(0);
        QVERIFY(file.write(QByteArray(1, char(byte ^ 0x20))) == 1);
        offerStore();
    } else if (fault == QLatin1String("unsigned")) {
        offerStore([](PublishedRelease &release) { release.signature.clear(); });
    } else if (fault == QLatin1String("swapped")) {
        offerStore(
            [](PublishedRelease &release) { release.manifest.replace("1.0.0.2", "1.0.0.9"); });
    } else if (fault == QLatin1String("none")) {
        offerStore();
    } else if (fault == QLatin1String("wrong pass")) {
        offerStore();
        settings.pass = QStringLiteral("not the pass");
    } else if (fault == QLatin1String("nobody")) {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        settings.port = closed.serverPort();
        closed.close();
    } else if (fault == QLatin1String("store fails")) {
        offerStore();
        m_server->state().releaseChunk
            = [store = m_store](const QString &version,
                                const QString &path,
                                qint64 offset,
                                qint64 length) -> std::expected<QByteArray, QString> {
            if (path == QLatin1String("ZQDB.BPL") && offset > 0)
                return std::unexpected(QStringLiteral("磁盘读取错误"));
            const auto chunk = store->readChunk(version, path, offset, length);
            if (!chunk)
                return std::unexpected(chunk.error());
            return *chunk;
        };
    }
    const FileSet before = snapshot(m_site->appFolder());

    ChannelReleaseSource source(settings);
    const std::optional<UpgradeError> error = m_site->upgrade(&source);
    QVERIFY(error.has_value());
    QCOMPARE(error->kind, kind);
    QVERIFY2(error->message.contains(message), qPrintable(error->message));
    QCOMPARE(snapshot(m_site->appFolder()), before);
    QCOMPARE(m_site->reportedVersion(), QStringLiteral("1.0.0.1"));
    QVERIFY(!QFileInfo::exists(m_site->appFolder() + QStringLiteral(".upgrade")));
}

// A request for more than a chunk is refused by the server framework before the store is asked;
// the session goes on.
void tst_ChannelReleaseSource::chunkRequestsAreBounded()
{
    QVERIFY(m_site->publish(QStringLiteral("1.0.0.2"), TestSite::programFiles102()));
    offerStore();
    Tarvo::Channel::ChannelClient client;
    client.setSettings(ChannelTest::clientSettings(m_server->port()));
    QVERIFY(client.connectToServer());
    const auto tooLong = client.releaseChunk(QStringLiteral("1.0.0.2"),
                                             QStringLiteral("ZQDB.BPL"),
                                             0,
                                             Tarvo::Channel::Protocol::MaxReleaseChunk + 1);
    QVERIFY(!tooLong);
    QCOMPARE(client.lastErrorKind(), Tarvo::Channel::ChannelClient::ErrorKind::RequestFailed);
    QVERIFY(client.isConnected());
    const auto whole = client.releaseChunk(QStringLiteral("1.0.0.2"),
                                           QStringLiteral("ZQDB.BPL"),
                                           0,
                                           Tarvo::Channel::Protocol::MaxReleaseChunk);
    QVERIFY2(whole, qPrintable(whole ? QString() : whole.error()));
    QCOMPARE(*whole, TestSite::programFiles102().value(QStringLiteral("ZQDB.BPL")).bytes);
    // A file the release does not list is not served, whatever the path says.
    QVERIFY(!client.releaseChunk(
        QStringLiteral("1.0.0.2"), QStringLiteral("../1.0.0.2/Release.sig"), 0, 10));
    QVERIFY(client.isConnected());
}

// ZQUpgrade.exe as it runs: no arguments, the server and organisation from the channel string of
// the installation's own configuration, and the program started again when it is done.
void tst_ChannelReleaseSource::upgraderFindsTheServerInItsConfiguration()
{
    QVERIFY(m_site->publish(QStringLiteral("1.0.0.2"), TestSite::programFiles102()));
    offerStore();
    {
        TZQConfiguration configuration(m_site->configurationFile());
        configuration.ensureSiteKey();
        // An organisation whose pass the channel string can carry (no "=" or ";").
        configuration.SetConStr(QStringLiteral("Host=127.0.0.1;Port=%1;Organ=HQ;OrganPass=hq-pass")
                                    .arg(m_server->port()));
    }
    const UpgraderMessageWatch watch;
    auto platform = std::make_unique<RecordingPlatform>();
    RecordingPlatform *recording = platform.get();
    std::unique_ptr<Platform> previous = Platform::install(std::move(platform));
    const int code = UpgraderProgram(m_site->appFolder()).exec();
    const QStringList opened = recording->opened;
    Platform::install(std::move(previous));

    QCOMPARE(watch.shown(), QString());
    QCOMPARE(code, 0);
    FileSet now = snapshot(m_site->appFolder());
    FileSet expected
        = m_site->expectedInstallation(TestSite::programFiles102(), QStringLiteral("1.0.0.2"));
    now.remove(QStringLiteral("Tarvo.ini")); // holds the site key and the channel string now
    expected.remove(QStringLiteral("Tarvo.ini"));
    QCOMPARE(now, expected);
    QCOMPARE(m_site->reportedVersion(), QStringLiteral("1.0.0.2"));
    QCOMPARE(opened, QStringList{m_site->appFolder() + QStringLiteral("/Tarvo|")});
}

void tst_ChannelReleaseSource::configurationWithoutAServer_data()
{
    QTest::addColumn<int>("connectMode");
    QTest::addColumn<QString>("channelString"); // empty: none stored
    QTest::addColumn<QString>("message");
    QTest::newRow("direct mode") << 1001
                                 << QStringLiteral("Host=127.0.0.1;Port=8095;Organ=HQ;OrganPass=p")
                                 << QStringLiteral("连接方式 1001");
    QTest::newRow("no channel string") << 1002 << QString() << QStringLiteral("没有设置应用服务器");
    QTest::newRow("no host") << 1002 << QStringLiteral("Host=;Port=8095;Organ=HQ;OrganPass=p")
                             << QStringLiteral("没有设置应用服务器");
    QTest::newRow("port no number")
        << 1002 << QStringLiteral("Host=srv1;Port=80a;Organ=HQ;OrganPass=p")
        << QStringLiteral("80a");
}

void tst_ChannelReleaseSource::configurationWithoutAServer()
{
    QFETCH(int, connectMode);
    QFETCH(QString, channelString);
    QFETCH(QString, message);
    TZQConfiguration configuration(m_site->configurationFile());
    configuration.ensureSiteKey();
    configuration.SetNodeValue(QStringLiteral("ConnectMode"), QString::number(connectMode));
    if (!channelString.isEmpty())
        configuration.SetConStr(channelString);
    const auto source = UpgraderProgram::channelSource(configuration);
    QVERIFY(!source);
    QCOMPARE(source.error().kind, Kind::NotConfigured);
    QVERIFY2(source.error().message.contains(message), qPrintable(source.error().message));
}

QTEST_MAIN(tst_ChannelReleaseSource)
#include "tst_channelreleasesource.moc"
