// tarvo-appserver as an administrator runs it: the real executable started as a process on a
// real site, its commands, its clock, and a clean stop on SIGTERM while a statement runs.
#include "AppServerFixture.h"

#include "ChannelClient.h"
#include "ReleaseManifest.h"
#include "SignedManifest.h"
#include "SigningKey.h"
#include "VerifyingKey.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimeZone>

#include <csignal>

using namespace AppServerTest;
using Tarvo::Channel::ChannelClient;

namespace {

const QString Program = QStringLiteral(APPDIR "tarvo-appserver");

struct Outcome
{
    int code = -1;
    QString out;
    QString err;
};

// A statement that keeps SQLite busy for a while and returns one row.
QString slowStatement(int rows)
{
    return QStringLiteral(
               "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) "
               "SELECT COUNT(*) FROM c")
        .arg(rows);
}

} // namespace

class tst_AppServerProcess : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void linksNoGui();
    void checkSaysWhatIsWrong();
    void setOrganFromStandardInput();
    void servesWithTheServersClockAndStopsCleanlyOnSigterm();
    void publishSignsAndTheServerServesTheRelease();
    void liveSessionsForAdministratorsAndTheStatusCommand();

private:
    Outcome command(const QStringList &arguments, const QByteArray &input = {});
    // Starts `tarvo-appserver run` on the site at fixed ports and waits until it listens.
    bool startServer(QProcess &process, const QProcessEnvironment &environment);
    Channel::ClientSettings clientSettings(const QString &pass = Pass) const;
    // Selects Sales and signs its user 0002 in, as the login does.
    bool signIn(ChannelClient &client) const
    {
        if (!client.selectAccountSet(7))
            return false;
        const auto user = client.query(
            Sql::userQuery(QStringLiteral("0002"),
                           StringCodec(m_site->engineSettings().siteKey).encode(UserPassword)));
        return user && user->rows.size() == 1;
    }

    // A workstation signed in to account set `key` as user `number`, which has named its
    // computer; null when it could not.
    std::unique_ptr<ChannelClient>
    seat(int key, const QString &number, const QString &password, const QString &computer) const
    {
        auto client = std::make_unique<ChannelClient>();
        client->setSettings(clientSettings());
        if (!client->connectToServer() || !client->selectAccountSet(key))
            return {};
        const auto user = client->query(
            Sql::userQuery(number, StringCodec(m_site->engineSettings().siteKey).encode(password)));
        if (!user || user->rows.size() != 1 || !client->setWorkstation(computer))
            return {};
        return client;
    }

    std::unique_ptr<ServerSite> m_site;
    quint16 m_channelPort = 0;
};

void tst_AppServerProcess::init()
{
    m_site = std::make_unique<ServerSite>(ServerSite::Engine::Embedded);
    QVERIFY2(m_site->error().isEmpty(), qPrintable(m_site->error()));
    QSettings ini(m_site->configFile(), QSettings::IniFormat);
    m_channelPort = ini.value(QStringLiteral("Server/ChannelPort")).toInt();
}

void tst_AppServerProcess::cleanup()
{
    m_site.reset();
}

Outcome tst_AppServerProcess::command(const QStringList &arguments, const QByteArray &input)
{
    QProcess process;
    process.start(Program,
                  arguments + QStringList{QStringLiteral("--config"), m_site->configFile()});
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000))
        return {-1, {}, QStringLiteral("timed out")};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

Channel::ClientSettings tst_AppServerProcess::clientSettings(const QString &pass) const
{
    Channel::ClientSettings settings;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = m_channelPort;
    settings.organisation = Organisation;
    settings.pass = pass;
    return settings;
}

bool tst_AppServerProcess::startServer(QProcess &process, const QProcessEnvironment &environment)
{
    process.setProcessEnvironment(environment);
    process.start(Program,
                  {QStringLiteral("run"), QStringLiteral("--config"), m_site->configFile()});
    if (!process.waitForStarted(10000))
        return false;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 20000 && process.state() == QProcess::Running) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, m_channelPort);
        if (probe.waitForConnected(200))
            return true;
        QTest::qWait(50);
    }
    return false;
}

void tst_AppServerProcess::linksNoGui()
{
    const QString ldd = QStandardPaths::findExecutable(QStringLiteral("ldd"));
    if (ldd.isEmpty())
        QSKIP("ldd is not at hand");
    for (const QString &file : {Program, QStringLiteral(APPDIR "libTarvoAppServer.so")}) {
        QProcess process;
        process.start(ldd, {file});
        QVERIFY(process.waitForFinished(30000));
        const QString libraries = QString::fromUtf8(process.readAllStandardOutput());
        QVERIFY2(libraries.contains(QStringLiteral("libQt6Network")), qPrintable(libraries));
        QVERIFY2(!libraries.contains(QStringLiteral("libQt6Gui")), qPrintable(libraries));
        QVERIFY2(!libraries.contains(QStringLiteral("libQt6Widgets")), qPrintable(libraries));
    }
}

void tst_AppServerProcess::checkSaysWhatIsWrong()
{
    const Outcome good = command({QStringLiteral("check")});
    QVERIFY2(good.code == 0, qPrintable(good.out + good.err));
    QVERIFY2(good.out.contains(QStringLiteral("账套 7（A01|Sales）：可以连接")),
             qPrintable(good.out));
    QVERIFY2(good.out.contains(QStringLiteral("账套 9（A02|Stock）：可以连接")),
             qPrintable(good.out));
    QVERIFY2(good.out.contains(Organisation), qPrintable(good.out));
    QVERIFY2(good.out.contains(QStringLiteral("补丁服务：没有公布客户端版本")),
             qPrintable(good.out));
    {
        QSettings ini(m_site->configFile(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Patch/NewestVersion"), QStringLiteral("1.0.0.2"));
    }
    const Outcome announcing = command({QStringLiteral("check")});
    QVERIFY2(announcing.out.contains(QStringLiteral("补丁服务公布的最新客户端版本：1.0.0.2")),
             qPrintable(announcing.out));

    {
        QSettings ini(m_site->configFile(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Server/UserPort"), QStringLiteral("80 90"));
        ini.setValue(QStringLiteral("Server/NoticePoll"), 5);
    }
    const Outcome bad = command({QStringLiteral("check")});
    QCOMPARE(bad.code, 1);
    QVERIFY2(bad.out.contains(QStringLiteral("错误：[Server] UserPort 的值“80 90”无效")),
             qPrintable(bad.out));
    QVERIFY2(bad.out.contains(QStringLiteral("警告：未知的设置“[Server] NoticePoll”")),
             qPrintable(bad.out));
    // A server with a broken configuration does not start.
    const Outcome run = command({QStringLiteral("run")});
    QCOMPARE(run.code, 1);
    QVERIFY2(run.err.contains(QStringLiteral("[Server] UserPort")), qPrintable(run.err));
}

void tst_AppServerProcess::setOrganFromStandardInput()
{
    const QString pass = QStringLiteral("新的口令 2026");
    const Outcome set
        = command({QStringLiteral("set-organ"), Organisation}, (pass + QLatin1Char('\n')).toUtf8());
    QVERIFY2(set.code == 0, qPrintable(set.err));
    QFile file(m_site->configFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!QString::fromUtf8(file.readAll()).contains(pass));
    QCOMPARE(command({QStringLiteral("set-organ"), Organisation}, "\n").code, 1); // no empty pass
    // Nor one the channel string could not carry.
    const Outcome cut = command({QStringLiteral("set-organ"), Organisation}, "pass=word\n");
    QCOMPARE(cut.code, 1);
    QVERIFY2(cut.err.contains(QStringLiteral("“=”")), qPrintable(cut.err));

    QProcess server;
    QVERIFY(startServer(server, QProcessEnvironment::systemEnvironment()));
    ChannelClient client;
    client.setSettings(clientSettings(Pass));
    QVERIFY(!client.connectToServer()); // the old pass is gone
    client.setSettings(clientSettings(pass));
    QVERIFY2(client.connectToServer(), qPrintable(client.lastError()));
    server.terminate(); // SIGTERM
    QVERIFY(server.waitForFinished(30000));
    QCOMPARE(server.exitCode(), 0);
}

void tst_AppServerProcess::servesWithTheServersClockAndStopsCleanlyOnSigterm()
{
    // The server in a time zone of its own, far from this machine's: the workstation must read
    // the server's clock, not its own.
    const QTimeZone serverZone("Pacific/Chatham");
    QVERIFY(serverZone.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TZ"), QStringLiteral("Pacific/Chatham"));
    QProcess server;
    QVERIFY2(startServer(server, environment), server.readAllStandardError().constData());

    ChannelClient client;
    client.setSettings(clientSettings());
    QVERIFY2(client.connectToServer(), qPrintable(client.lastError()));
    QCOMPARE(client.serverEngine(), QStringLiteral("embedded"));
    QVERIFY(signIn(client));
    const auto now = client.serverDateTime();
    QVERIFY(now);
    const QDateTime there = QDateTime::currentDateTimeUtc().toTimeZone(serverZone);
    const auto wall = [](const QDateTime &t) {
        return QDateTime(t.date(), t.time(), Qt::UTC);
    };
    QVERIFY2(qAbs(wall(*now).secsTo(wall(there))) < 10,
             qPrintable(now->toString(Qt::ISODate) + QLatin1String(" / ")
                        + there.toString(Qt::ISODate)));

    // A slow statement in flight when SIGTERM comes: it is finished and answered, then the
    // server stops by itself.
    const QString slow = slowStatement(4000000);
    QElapsedTimer timer;
    timer.start();
    const auto alone = client.scalar(slow);
    QVERIFY2(alone, qPrintable(client.lastError()));
    const qint64 slowMs = timer.elapsed();
    QVERIFY2(slowMs > 300, qPrintable(QStringLiteral("the statement took only %1 ms").arg(slowMs)));

    std::optional<std::expected<QVariant, QString>> answer;
    QSemaphore selected;
    QThread *worker = QThread::create([&] {
        ChannelClient inFlight;
        inFlight.setSettings(clientSettings());
        const bool ready = inFlight.connectToServer() && signIn(inFlight);
        selected.release();
        if (!ready) {
            answer = std::unexpected(inFlight.lastError());
            return;
        }
        answer = inFlight.scalar(slow);
    });
    worker->start();
    QVERIFY(selected.tryAcquire(1, 30000));
    QTest::qWait(int(slowMs / 3)); // well into the statement
    QCOMPARE(::kill(pid_t(server.processId()), SIGTERM), 0);
    // Stopping: no new sign-on is taken.
    QTest::qWait(100);
    ChannelClient late;
    late.setSettings(clientSettings());
    QVERIFY(!late.connectToServer());

    QVERIFY(worker->wait(60000));
    delete worker;
    QVERIFY(answer.has_value());
    QVERIFY2(answer->has_value(), qPrintable(answer->error()));
    QCOMPARE(answer->value().toLongLong(), 4000000);

    QVERIFY(server.waitForFinished(30000));
    QCOMPARE(server.exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.exitCode(), 0);
    const QString log = QString::fromUtf8(server.readAllStandardError());
    QVERIFY2(log.contains(QStringLiteral("stopping: finishing the statements in flight")),
             qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("stopped")), qPrintable(log));
    // The idle session was closed by the stop too.
    QTRY_VERIFY(!client.isConnected());
}

// The publisher signs a folder as a release with a key of their own, named on the command line
// or in the configuration, never built in; the running server serves it over the channel as
// signed, and only the files the release lists.
void tst_AppServerProcess::publishSignsAndTheServerServesTheRelease()
{
    using namespace Tarvo::Release;
    const QDir site(m_site->path());
    const QString keyFile = site.filePath(QStringLiteral("publisher.pem"));
    const Tarvo::Result<SigningKey> key = SigningKey::generate();
    QVERIFY(key && key->writePemFile(keyFile));
    const QString build = site.filePath(QStringLiteral("build"));
    QVERIFY(site.mkpath(QStringLiteral("build/translations")));
    const auto write = [](const QString &fileName, const QByteArray &bytes) {
        QFile file(fileName);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    QVERIFY(write(build + QStringLiteral("/Tarvo"), "program 1.0.0.2"));
    QVERIFY(
        write(build + QStringLiteral("/translations/qt_zh_CN.qm"), QByteArray(300 * 1024, 'q')));
    QVERIFY(write(build + QStringLiteral("/Tarvo.ini"), "[Security]\nSiteKey=not for the store\n"));
    const QStringList publish{
        QStringLiteral("publish"), build, QStringLiteral("--version"), QStringLiteral("1.0.0.2")};

    // Nowhere to publish to.
    const Outcome noStore
        = command(publish + QStringList{QStringLiteral("--private-key"), keyFile});
    QCOMPARE(noStore.code, 1);
    QVERIFY2(noStore.err.contains(QStringLiteral("[Releases] Folder")), qPrintable(noStore.err));
    QSettings(m_site->configFile(), QSettings::IniFormat)
        .setValue(QStringLiteral("Releases/Folder"), QStringLiteral("releases"));
    // No key, and a file that is no key: nothing is published.
    const Outcome noKey = command(publish);
    QCOMPARE(noKey.code, 1);
    QVERIFY2(noKey.err.contains(QStringLiteral("--private-key")), qPrintable(noKey.err));
    const Outcome notAKey = command(
        publish + QStringList{QStringLiteral("--private-key"), build + QStringLiteral("/Tarvo")});
    QCOMPARE(notAKey.code, 1);
    QVERIFY(!QFileInfo::exists(site.filePath(QStringLiteral("releases/1.0.0.2"))));

    const Outcome published
        = command(publish + QStringList{QStringLiteral("--private-key"), keyFile});
    QVERIFY2(published.code == 0, qPrintable(published.err));
    // The build's two files and the key file every release carries, here the signing key's.
    QVERIFY2(published.out.contains(QStringLiteral("已发布版本 1.0.0.2：3 个文件")),
             qPrintable(published.out));
    QVERIFY2(published.out.contains(QStringLiteral("版本中加入了签名用的私钥的公钥")),
             qPrintable(published.out));
    QVERIFY2(published.out.contains(QStringLiteral("未发布（属于站点）：Tarvo.ini")),
             qPrintable(published.out));
    // A published version is never changed.
    QVERIFY(write(build + QStringLiteral("/Tarvo"), "program changed"));
    QCOMPARE(command(publish + QStringList{QStringLiteral("--private-key"), keyFile}).code, 1);
    // The key's file may come from the configuration instead.
    QSettings(m_site->configFile(), QSettings::IniFormat)
        .setValue(QStringLiteral("Releases/PrivateKey"), QStringLiteral("publisher.pem"));
    const Outcome fromSetting = command(
        {QStringLiteral("publish"), build, QStringLiteral("--version"), QStringLiteral("1.0.0.3")});
    QVERIFY2(fromSetting.code == 0, qPrintable(fromSetting.err));
    const Outcome check = command({QStringLiteral("check")});
    QVERIFY2(check.out.contains(QStringLiteral("最新版本：1.0.0.3")), qPrintable(check.out));

    QProcess server;
    QVERIFY(startServer(server, QProcessEnvironment::systemEnvironment()));
    ChannelClient client;
    client.setSettings(clientSettings());
    QVERIFY2(client.connectToServer(), qPrintable(client.lastError()));
    const auto newest = client.newestRelease();
    QVERIFY2(newest && newest->has_value(), qPrintable(client.lastError()));
    const UpgradeResult<ReleaseManifest> manifest
        = VerifyingKey::fromRaw(key->publicKey())
              ->verified(SignedManifest{(*newest)->manifest, (*newest)->signature});
    QVERIFY2(manifest, qPrintable(manifest ? QString() : manifest.error().message));
    QCOMPARE(manifest->version().toString(), QStringLiteral("1.0.0.3"));
    QCOMPARE(manifest->files().size(), 3); // with the key file
    const auto chunk
        = client.releaseChunk(QStringLiteral("1.0.0.3"), QStringLiteral("Tarvo"), 0, 1024);
    QVERIFY2(chunk, qPrintable(client.lastError()));
    QCOMPARE(*chunk, QByteArray("program changed"));
    QCOMPARE(
        client.releaseChunk(QStringLiteral("1.0.0.2"), QStringLiteral("Tarvo"), 0, 1024).value(),
        QByteArray("program 1.0.0.2"));
    // Nothing the release does not list, not even the store's own files.
    QVERIFY(!client.releaseChunk(QStringLiteral("1.0.0.3"), QStringLiteral("Tarvo.ini"), 0, 1024));
    QVERIFY(!client.releaseChunk(
        QStringLiteral("1.0.0.3"), QStringLiteral("../1.0.0.3/Release.sig"), 0, 1024));
    QVERIFY(client.isConnected());
    server.terminate();
    QVERIFY(server.waitForFinished(30000));
}

// Who is signed in where, as the server knows it: an administrator of an account set lists that
// account set's sessions through the channel, a user who is no administrator is refused, and
// the server's administrator reads every session with "status". A workstation that goes is gone
// from both lists.
void tst_AppServerProcess::liveSessionsForAdministratorsAndTheStatusCommand()
{
    // Without a running server "status" says so and fails.
    const Outcome none = command({QStringLiteral("status")});
    QCOMPARE(none.code, 1);
    QVERIFY2(none.err.contains(QStringLiteral("没有找到")), qPrintable(none.err));

    QProcess server;
    QVERIFY2(startServer(server, QProcessEnvironment::systemEnvironment()),
             server.readAllStandardError().constData());
    const QFileInfo socket(m_site->configFile() + QStringLiteral(".status"));
    QVERIFY(socket.exists());
    // Only the server's own account may connect.
    QCOMPARE(socket.permissions()
                 & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());

    auto admin
        = seat(7, QStringLiteral("0001"), QStringLiteral("admin"), QStringLiteral("PC-ADMIN"));
    auto sales = seat(7, QStringLiteral("0002"), UserPassword, QStringLiteral("PC-销售"));
    auto stock = seat(9, QStringLiteral("0002"), UserPassword, QStringLiteral("PC-STOCK"));
    QVERIFY(admin && sales && stock);
    // Signed on, no user yet.
    ChannelClient anonymous;
    anonymous.setSettings(clientSettings());
    QVERIFY(anonymous.connectToServer());

    // user number, user name, computer, account set: the rows an administrator is given.
    const auto listed = [&admin]() -> QStringList {
        const auto sessions = admin->listSessions();
        if (!sessions)
            return {QStringLiteral("refused: ") + sessions.error()};
        const auto at = [&](const char *name) {
            return int(sessions->columns.indexOf(QLatin1String(name)));
        };
        QStringList rows;
        for (const Channel::Row &row : sessions->rows) {
            if (!row.value(at("SignedOnAt")).toDateTime().isValid()
                || !row.value(at("LastRequestAt")).toDateTime().isValid()
                || row.value(at("Peer")).toString() != QStringLiteral("127.0.0.1"))
                rows << QStringLiteral("bad times or peer");
            rows << QStringList{row.value(at("UserNumber")).toString(),
                                row.value(at("UserName")).toString(),
                                row.value(at("Computer")).toString(),
                                row.value(at("AccountSet")).toString()}
                        .join(QLatin1Char('|'));
        }
        rows.sort();
        return rows;
    };
    // Sales only: Stock's session and the one without a user are no business of Sales' admin.
    QCOMPARE(listed(),
             (QStringList{QStringLiteral("0001|系统管理员|PC-ADMIN|Sales"),
                          QStringLiteral("0002|张三|PC-销售|Sales")}));

    // Users who are no administrators, and sessions without a user, are refused.
    const auto refused = sales->listSessions();
    QVERIFY(!refused);
    QCOMPARE(refused.error(), QStringLiteral("只有管理员才能查看在线用户"));
    QVERIFY(!stock->listSessions());
    QVERIFY(anonymous.selectAccountSet(7));
    QVERIFY(!anonymous.listSessions());
    QVERIFY(!anonymous.setWorkstation(QStringLiteral("PC-FAKE")));

    // The server's administrator sees every session: the four, with what is known of each.
    const auto status = [this]() -> QStringList {
        const Outcome out = command({QStringLiteral("status")});
        if (out.code != 0)
            return {QStringLiteral("status failed: ") + out.err};
        return out.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    QStringList lines = status();
    QVERIFY2(lines.value(0) == QStringLiteral("4 live session(s)"),
             qPrintable(lines.join(QLatin1Char('\n'))));
    const auto lineWith
        = [](const QStringList &lines, const QString &user, const QString &computer) {
              for (const QString &line : lines) {
                  const QStringList fields = line.split(QLatin1Char('\t'));
                  if (fields.size() == 8 && fields[4] == user && fields[5] == computer)
                      return fields;
              }
              return QStringList();
          };
    const QStringList adminLine
        = lineWith(lines, QStringLiteral("0001 系统管理员"), QStringLiteral("PC-ADMIN"));
    QCOMPARE(adminLine.value(1), QStringLiteral("127.0.0.1"));
    QCOMPARE(adminLine.value(2), Organisation);
    QCOMPARE(adminLine.value(3), QStringLiteral("7 Sales"));
    QVERIFY(
        QDateTime::fromString(adminLine.value(6), QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid());
    QVERIFY(
        QDateTime::fromString(adminLine.value(7), QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid());
    QCOMPARE(lineWith(lines, QStringLiteral("0002 李四"), QStringLiteral("PC-STOCK")).value(3),
             QStringLiteral("9 Stock"));
    QCOMPARE(lineWith(lines, QStringLiteral("-"), QStringLiteral("-")).value(3),
             QStringLiteral("7 Sales"));

    // A workstation that goes (its connection drops) leaves both lists.
    sales.reset();
    QTRY_COMPARE_WITH_TIMEOUT(
        listed(), QStringList{QStringLiteral("0001|系统管理员|PC-ADMIN|Sales")}, 20000);
    lines = status();
    QCOMPARE(lines.value(0), QStringLiteral("3 live session(s)"));
    QVERIFY(lineWith(lines, QStringLiteral("0002 张三"), QStringLiteral("PC-销售")).isEmpty());

    server.terminate();
    QVERIFY(server.waitForFinished(30000));
    // Gone with the server.
    QCOMPARE(command({QStringLiteral("status")}).code, 1);
}

QTEST_GUILESS_MAIN(tst_AppServerProcess)
#include "tst_appserverprocess.moc"
