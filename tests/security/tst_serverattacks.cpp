// Attacks on tarvo-appserver as a site runs it: the real executable on loopback, and a peer that
// holds what a workstation holds (the organisation's pass, a client identifier read in the
// server's log) or nothing at all. Each case is a hole the server once had; docs/security.md
// says who can do what and points here.
#include "../appserver/AppServerFixture.h"

#include "ChannelClient.h"
#include "FrameCodec.h"
#include "NoticeListener.h"
#include "Protocol.h"
#include "ScramClient.h"
#include "SessionHandler.h"

#include <QCborMap>
#include <QProcess>
#include <QSignalSpy>
#include <QSslKey>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>

#include <sys/resource.h>
#include <unistd.h>

#include <memory>
#include <optional>

using namespace AppServerTest;

namespace {
// The cases whose outcome depends on the engine behind the server; the others are the same on
// every engine and run once, on the embedded one.
const QStringList EveryEngine{QStringLiteral("organisationReachesOnlyItsAccountSets"),
                              QStringLiteral("nothingButTheSignInBeforeAUserHasSignedIn"),
                              QStringLiteral("stolenClientIdentifierHearsNoNotices")};
const QStringList SqlServerOnly{QStringLiteral("sysadminLoginIsWarnedAbout")};
} // namespace
using Tarvo::Channel::ChannelClient;
using Tarvo::Channel::FrameDecoder;
using Tarvo::Channel::NoticeListener;
namespace Protocol = Tarvo::Channel::Protocol;

namespace {

const QString Program = QStringLiteral(APPDIR "tarvo-appserver");

// `tarvo-appserver run` on a site, its log (standard error) in a file the test reads.
class AppServerProcess
{
public:
    AppServerProcess(QString configFile, QString logFile)
        : m_configFile(std::move(configFile))
        , m_logFile(std::move(logFile))
    {}
    ~AppServerProcess() { stop(); }

    // Starts the server, with at most `maxFiles` descriptors when given, and waits until its
    // channel port takes connections. Empty when it came up, else why not.
    QString start(int maxFiles = 0)
    {
        const QSettings ini(m_configFile, QSettings::IniFormat);
        m_channelPort = quint16(ini.value(QStringLiteral("Server/ChannelPort")).toUInt());
        m_userPort = quint16(ini.value(QStringLiteral("Server/UserPort")).toUInt());
        m_process.setStandardErrorFile(m_logFile, QIODevice::Append);
        m_process.setStandardInputFile(QProcess::nullDevice());
        if (maxFiles > 0) {
            m_process.setChildProcessModifier([maxFiles] {
                const rlimit limit{rlim_t(maxFiles), rlim_t(maxFiles)};
                ::setrlimit(RLIMIT_NOFILE, &limit);
            });
        } else {
            m_process.setChildProcessModifier({});
        }
        m_process.start(Program, {QStringLiteral("run"), QStringLiteral("--config"), m_configFile});
        if (!m_process.waitForStarted(10000))
            return QStringLiteral("did not start: ") + m_process.errorString();
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 30000 && m_process.state() == QProcess::Running) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, m_channelPort);
            if (probe.waitForConnected(200))
                return {};
            QTest::qWait(50);
        }
        return QStringLiteral("not listening; its log:\n") + log();
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(30000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    QString log() const
    {
        QFile file(m_logFile);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    qint64 pid() const { return m_process.processId(); }
    quint16 channelPort() const { return m_channelPort; }
    quint16 userPort() const { return m_userPort; }

    // What the process holds now: open descriptors and resident memory (KiB).
    int openDescriptors() const
    {
        return int(QDir(QStringLiteral("/proc/%1/fd").arg(pid()))
                       .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                       .size());
    }
    // Processor time the process has used, user and system, in milliseconds.
    qint64 cpuMs() const
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid()));
        if (!stat.open(QIODevice::ReadOnly))
            return -1;
        // The fields after the command's name, which is in parentheses and may hold spaces:
        // state is the first of them, utime the 12th and stime the 13th.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13)
            return -1;
        const qint64 ticks = fields.at(11).toLongLong() + fields.at(12).toLongLong();
        return ticks * 1000 / ::sysconf(_SC_CLK_TCK);
    }
    qint64 residentKiB() const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid()));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
        return -1;
    }

private:
    QString m_configFile;
    QString m_logFile;
    QProcess m_process;
    quint16 m_channelPort = 0;
    quint16 m_userPort = 0;
};

// A peer that speaks frames by hand, to send what no workstation would.
class RawPeer
{
public:
    explicit RawPeer(quint16 port, const QHostAddress &from = QHostAddress())
    {
        if (!from.isNull())
            m_socket.bind(from);
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        m_socket.waitForConnected(5000);
    }

    bool isConnected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    void send(const QCborMap &message)
    {
        m_socket.write(Tarvo::Channel::encodeFrame(message));
        m_socket.flush();
    }
    // The next frame from the server; nothing when none comes in time or the connection ends.
    std::optional<QCborMap> next(int timeoutMs = 10000)
    {
        QDeadlineTimer deadline(timeoutMs);
        QCborMap message;
        for (;;) {
            m_decoder.append(m_socket.readAll());
            if (m_decoder.next(message) == FrameDecoder::Result::Message)
                return message;
            if (deadline.hasExpired() || m_socket.state() != QAbstractSocket::ConnectedState
                || !m_socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
                break;
        }
        m_decoder.append(m_socket.readAll());
        if (m_decoder.next(message) == FrameDecoder::Result::Message)
            return message;
        return std::nullopt;
    }
    QTcpSocket &socket() { return m_socket; }

private:
    QTcpSocket m_socket;
    FrameDecoder m_decoder{Tarvo::Channel::FrameLimits{Protocol::SignOnFrameLimit}};
};

QCborMap signOnMessage(const QString &clientFirst,
                       const QByteArray &clientId = QByteArray(16, '\x11'))
{
    return {{QStringLiteral("type"), QStringLiteral("sign-on")},
            {QStringLiteral("version"), Protocol::Version},
            {QStringLiteral("clientId"), clientId},
            {QStringLiteral("clientFirst"), clientFirst}};
}

QCborMap proofMessage(const QString &clientFinal)
{
    return {{QStringLiteral("type"), QStringLiteral("proof")},
            {QStringLiteral("clientFinal"), clientFinal}};
}

// Makes a self-signed certificate for 127.0.0.1; the reason when it cannot.
QString makeCertificate(const QString &certificate, const QString &key, const QString &name)
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        return QStringLiteral(
            "the openssl command is needed (scripts/install-deps.sh installs it)");
    QProcess process;
    process.start(openssl,
                  {QStringLiteral("req"),
                   QStringLiteral("-x509"),
                   QStringLiteral("-newkey"),
                   QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"),
                   QStringLiteral("ec_paramgen_curve:prime256v1"),
                   QStringLiteral("-nodes"),
                   QStringLiteral("-keyout"),
                   key,
                   QStringLiteral("-out"),
                   certificate,
                   QStringLiteral("-days"),
                   QStringLiteral("2"),
                   QStringLiteral("-subj"),
                   QStringLiteral("/CN=") + name,
                   QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1")});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QString::fromUtf8(process.readAllStandardError());
    return {};
}

// A man in the middle: ends TLS with a certificate of its own (which the workstation trusts)
// and relays every byte to the real server over TLS of its own. Runs on a thread of its own,
// since the workstation's client blocks the test's thread while it signs on.
class TlsRelay final : public QTcpServer
{
public:
    TlsRelay(QSslConfiguration ownTls, quint16 target)
        : m_ownTls(std::move(ownTls))
        , m_target(target)
    {}

protected:
    void incomingConnection(qintptr handle) override
    {
        auto *downstream = new QSslSocket(this);
        downstream->setSocketDescriptor(handle);
        downstream->setSslConfiguration(m_ownTls);
        auto *upstream = new QSslSocket(this);
        upstream->setPeerVerifyMode(QSslSocket::VerifyNone);
        connect(downstream, &QIODevice::readyRead, upstream, [=] {
            if (upstream->isEncrypted())
                upstream->write(downstream->readAll());
        });
        connect(upstream, &QSslSocket::encrypted, downstream, [=] {
            upstream->write(downstream->readAll());
        });
        connect(upstream, &QIODevice::readyRead, downstream, [=] {
            downstream->write(upstream->readAll());
        });
        connect(upstream,
                &QAbstractSocket::disconnected,
                downstream,
                &QAbstractSocket::disconnectFromHost);
        connect(downstream,
                &QAbstractSocket::disconnected,
                upstream,
                &QAbstractSocket::disconnectFromHost);
        downstream->startServerEncryption();
        upstream->connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_target);
    }

private:
    QSslConfiguration m_ownTls;
    quint16 m_target;
};

} // namespace

class tst_ServerAttacks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void organisationReachesOnlyItsAccountSets();
    void nothingButTheSignInBeforeAUserHasSignedIn();
    void embeddedStatementsReachNoOtherFile();
    void stolenClientIdentifierHearsNoNotices();
    void plainConnectionToATlsServer();
    void relayedSignOnFails();
    void configurationReadableByOthers();
    void unknownOrganisationAnsweredAsAWrongPass();
    void idleFloodDoesNotShutThePorts_data();
    void idleFloodDoesNotShutThePorts();
    void parallelGuessesAreThrottled();
    void sysadminLoginIsWarnedAbout();

private:
    Channel::ClientSettings settings(const QString &organisation = Organisation,
                                     const QString &pass = Pass) const;
    QString encoded(const QString &password) const
    {
        return StringCodec(m_site->engineSettings().siteKey).encode(password);
    }
    // Signs on, selects Sales and signs its user 0002 in.
    bool signIn(ChannelClient &client, const QString &user = QStringLiteral("0002"));
    // Starts `listener` on the notice port as `client`'s workstation does.
    void listenAs(NoticeListener &listener, const ChannelClient &client) const
    {
        NoticeListener::Settings hello;
        hello.host = QStringLiteral("127.0.0.1");
        hello.port = m_server->userPort();
        hello.clientId = client.clientId();
        hello.token = client.noticeToken();
        listener.start(hello);
    }
    void setIni(const QString &key, const QVariant &value)
    {
        QSettings ini(m_site->configFile(), QSettings::IniFormat);
        ini.setValue(key, value);
    }

    TestServer m_sql;
    std::unique_ptr<ServerSite> m_site;
    std::unique_ptr<AppServerProcess> m_server;
    QTemporaryDir m_work;
};

void tst_ServerAttacks::initTestCase()
{
#ifdef TARVO_TEST_ENGINE_SQLSERVER
    TARVO_REQUIRE_SQLSERVER(m_sql);
#endif
    // Room for a flood of our own connections.
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = qMin<rlim_t>(limit.rlim_max, 8192);
    ::setrlimit(RLIMIT_NOFILE, &limit);
    QVERIFY(m_work.isValid());
}

void tst_ServerAttacks::init()
{
    const QString test = QString::fromLatin1(QTest::currentTestFunction());
#ifdef TARVO_TEST_ENGINE_SQLSERVER
    if (!EveryEngine.contains(test) && !SqlServerOnly.contains(test))
        QSKIP("not the engine's own: tst_serverattacks runs it on the embedded engine");
#else
    if (SqlServerOnly.contains(test))
        QSKIP("SQL Server's own: tst_serverattacks_sqlserver runs it");
#endif
#ifdef TARVO_TEST_ENGINE_SQLSERVER
    m_site = std::make_unique<ServerSite>(ServerSite::Engine::SqlServer, &m_sql);
#else
    m_site = std::make_unique<ServerSite>(ServerSite::Engine::Embedded);
#endif
    QVERIFY2(m_site->error().isEmpty(), qPrintable(m_site->error()));
    m_server = std::make_unique<AppServerProcess>(
        m_site->configFile(),
        m_work.filePath(QString::fromLatin1(QTest::currentTestFunction())
                        + QStringLiteral(".log")));
}

void tst_ServerAttacks::cleanup()
{
    if (QTest::currentTestFailed() && m_server)
        qWarning().noquote() << "the server's log:\n" << m_server->log().right(4000);
    m_server.reset();
    m_site.reset();
}

Channel::ClientSettings tst_ServerAttacks::settings(const QString &organisation,
                                                    const QString &pass) const
{
    Channel::ClientSettings settings;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = m_server->channelPort();
    settings.organisation = organisation;
    settings.pass = pass;
    return settings;
}

bool tst_ServerAttacks::signIn(ChannelClient &client, const QString &user)
{
    if (!client.isConnected() && !client.connectToServer())
        return false;
    if (!client.selectAccountSet(7))
        return false;
    const auto found = client.query(Sql::userQuery(user, encoded(UserPassword)));
    return found && found->rows.size() == 1;
}

void tst_ServerAttacks::organisationReachesOnlyItsAccountSets()
{
    QCOMPARE(m_server->start(), QString());
    // HQ is named for Sales (A01) only; the site's other organisation for both.
    ChannelClient hq;
    hq.setSettings(settings(QStringLiteral("HQ"), QStringLiteral("hq-pass")));
    QVERIFY2(hq.connectToServer(), qPrintable(hq.lastError()));
    const auto sets = hq.listAccountSets();
    QVERIFY(sets);
    QCOMPARE(*sets,
             (QList<Channel::AccountSet>{{7, QStringLiteral("A01"), QStringLiteral("Sales")}}));
    // Stock is as absent as an account set that does not exist.
    const auto stock = hq.selectAccountSet(9);
    QVERIFY(!stock);
    QCOMPARE(stock.error(), QStringLiteral("账套 9 不存在"));
    const auto none = hq.selectAccountSet(4711);
    QVERIFY(!none);
    QCOMPARE(none.error(), QStringLiteral("账套 4711 不存在"));
    QVERIFY(hq.selectAccountSet(7));

    ChannelClient both;
    both.setSettings(settings());
    QVERIFY(both.connectToServer());
    QCOMPARE(both.listAccountSets()->size(), 2);

    // The administrator sees who reaches what.
    QProcess check;
    check.start(Program,
                {QStringLiteral("check"), QStringLiteral("--config"), m_site->configFile()});
    QVERIFY(check.waitForFinished(60000));
    const QString out = QString::fromUtf8(check.readAllStandardOutput());
    QVERIFY2(out.contains(QStringLiteral("组织机构：HQ，能进入的账套：A01\n")), qPrintable(out));
    QVERIFY2(
        out.contains(QStringLiteral("组织机构：%1，能进入的账套：A01、A02\n").arg(Organisation)),
        qPrintable(out));
}

void tst_ServerAttacks::nothingButTheSignInBeforeAUserHasSignedIn()
{
    QCOMPARE(m_server->start(), QString());
    ChannelClient client;
    client.setSettings(settings());
    QVERIFY(client.connectToServer());
    QVERIFY(client.selectAccountSet(7));

    // Holding the organisation's pass is not enough to read the users' passwords, or to write.
    const QString signInFirst = AppServer::SessionHandler::SignInFirst;
    const auto users = client.query(QStringLiteral("SELECT FNumber, FSID FROM T_SYS_User"));
    QVERIFY(!users);
    QCOMPARE(users.error(), signInFirst);
    QCOMPARE(client.execute({QStringLiteral("UPDATE T_SYS_User SET FSID = ''")}).error(),
             signInFirst);
    QCOMPARE(client.scalar(QStringLiteral("SELECT COUNT(*) FROM T_SYS_User")).error(), signInFirst);
    QCOMPARE(client.serverDateTime().error(), signInFirst);
    QCOMPARE(client.postNotice({1, 1, QStringLiteral("N")}, QStringLiteral("0002")).error(),
             signInFirst);
    // Something close to the user query is not the user query.
    const QString userQuery = Sql::userQuery(QStringLiteral("0002"), encoded(UserPassword));
    for (const QString &lookalike : {userQuery + QStringLiteral(" OR 1 = 1"),
                                     userQuery + QStringLiteral(";DELETE FROM T_SYS_User"),
                                     QString(userQuery).replace(QStringLiteral("FDeleted = 0"),
                                                                QStringLiteral("FDeleted = 1")),
                                     QStringLiteral(" ") + userQuery}) {
        const auto refused = client.query(lookalike);
        QVERIFY2(!refused, qPrintable(lookalike));
        QCOMPARE(refused.error(), signInFirst);
    }

    // What a login runs before the user is known runs: the version query, the user query.
    QVERIFY(client.scalar(Sql::versionQuery()));
    const auto wrong
        = client.query(Sql::userQuery(QStringLiteral("0002"), encoded(QStringLiteral("guess"))));
    QVERIFY(wrong);
    QCOMPARE(wrong->rows.size(), 0);
    // A user number built to break out of its literal stays inside it.
    const auto injected = client.query(
        Sql::userQuery(QStringLiteral("0002' OR '1'='1"), encoded(QStringLiteral("x"))));
    QVERIFY(injected);
    QCOMPARE(injected->rows.size(), 0);
    QVERIFY(!client.query(QStringLiteral("SELECT FNumber FROM T_SYS_User")));

    // Once the user has signed in, the session is that user's.
    const auto found = client.query(userQuery);
    QVERIFY(found);
    QCOMPARE(found->rows.size(), 1);
    QVERIFY(client.query(QStringLiteral("SELECT FNumber FROM T_SYS_User")));
    QVERIFY(client.serverDateTime());
    QTRY_VERIFY(m_server->log().contains(QStringLiteral("user signed in:")));
    QVERIFY(m_server->log().contains(QStringLiteral("user \"0002\"")));
    // A user belongs to one account set: choosing another starts over.
    QVERIFY(client.selectAccountSet(9));
    QCOMPARE(client.query(QStringLiteral("SELECT FNumber FROM T_SYS_User")).error(), signInFirst);
}

void tst_ServerAttacks::embeddedStatementsReachNoOtherFile()
{
    QCOMPARE(m_server->start(), QString());
    ChannelClient client;
    client.setSettings(settings());
    QVERIFY(signIn(client));

    const QString data = QDir(m_site->path()).filePath(QStringLiteral("Data"));
    const QString outside = m_work.filePath(QStringLiteral("written-by-the-server.db"));
    const QStringList attacks{
        // The catalogue, with every account set's database login.
        QStringLiteral("ATTACH '%1/master.db' AS m").arg(data),
        QStringLiteral("ATTACH '%1' AS x; CREATE TABLE x.t (a int)").arg(outside),
        QStringLiteral("VACUUM INTO '%1'").arg(outside),
        QStringLiteral("SELECT load_extension('%1')").arg(outside),
        QStringLiteral("PRAGMA writable_schema = 1"),
        QStringLiteral("PRAGMA journal_mode = DELETE"),
        QStringLiteral("PRAGMA database_list"),
    };
    for (const QString &attack : attacks) {
        const auto done = client.execute({attack});
        QVERIFY2(!done, qPrintable(attack));
        // SQLite's own words: "not authorized", "authorization denied".
        QVERIFY2(done.error().contains(QStringLiteral("authori")),
                 qPrintable(attack + " - " + done.error()));
    }
    QVERIFY(!QFile::exists(outside));
    QVERIFY(!client.query(QStringLiteral("SELECT FUser, FPassWord FROM m.T_SYS_AccountList")));
    // The account set's own tables are as usable as before, layout readers included.
    QVERIFY(client.execute({QStringLiteral("CREATE TABLE T_Attack_Check (a int)"),
                            QStringLiteral("INSERT INTO T_Attack_Check VALUES (1)"),
                            QStringLiteral("DROP TABLE T_Attack_Check")}));
    QVERIFY(client.query(QStringLiteral("PRAGMA table_info(T_SYS_User)")));
}

void tst_ServerAttacks::stolenClientIdentifierHearsNoNotices()
{
    QCOMPARE(m_server->start(), QString());
    // The workstation of 0002, listening as the login leaves it.
    ChannelClient workstation;
    workstation.setSettings(settings());
    QVERIFY(signIn(workstation));
    NoticeListener listener;
    QSignalSpy listening(&listener, &NoticeListener::listening);
    QSignalSpy received(&listener, &NoticeListener::noticeReceived);
    listenAs(listener, workstation);
    QVERIFY(listening.wait(10000));

    // Its identifier travels in clear; the log no longer holds it, but it may be overheard.
    const QByteArray stolen = workstation.clientId();
    QVERIFY(!m_server->log().contains(QString::fromLatin1(stolen.toHex())));
    const auto refusedListen = [this](const QCborMap &listen) {
        RawPeer thief(m_server->userPort());
        thief.send(listen);
        const auto answer = thief.next();
        return answer && answer->value(QStringLiteral("type")).toString() == QLatin1String("error");
    };
    // Naming the user, as the notice port once took it.
    QVERIFY(refusedListen({{QStringLiteral("type"), QStringLiteral("listen")},
                           {QStringLiteral("clientId"), stolen},
                           {QStringLiteral("user"), QStringLiteral("0002")}}));
    // A guessed token.
    QVERIFY(
        refusedListen({{QStringLiteral("type"), QStringLiteral("listen")},
                       {QStringLiteral("clientId"), stolen},
                       {QStringLiteral("token"), QByteArray(Protocol::NoticeTokenSize, '\0')}}));
    // The token of a session of its own, signed on with the organisation's pass and even with a
    // user of its own signed in.
    ChannelClient other;
    other.setSettings(settings());
    QVERIFY(signIn(other, QStringLiteral("0003")));
    QVERIFY(refusedListen({{QStringLiteral("type"), QStringLiteral("listen")},
                           {QStringLiteral("clientId"), stolen},
                           {QStringLiteral("token"), other.noticeToken()}}));

    // 0002's bill reaches 0002's workstation and nobody else.
    QVERIFY(
        workstation.postNotice({2001, 88, QStringLiteral("XSDD-0001")}, QStringLiteral("0002")));
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, 10000);
}

void tst_ServerAttacks::plainConnectionToATlsServer()
{
    const QString certificate = m_work.filePath(QStringLiteral("server.pem"));
    const QString key = m_work.filePath(QStringLiteral("server.key"));
    QCOMPARE(makeCertificate(certificate, key, QStringLiteral("server")), QString());
    setIni(QStringLiteral("Tls/Certificate"), certificate);
    setIni(QStringLiteral("Tls/PrivateKey"), key);
    QCOMPARE(m_server->start(), QString());

    // A sign-on in clear is answered in clear: TLS only.
    for (const quint16 port : {m_server->channelPort(), m_server->userPort()}) {
        RawPeer plain(port);
        plain.send(signOnMessage(QStringLiteral("n,,n=HQ,r=abcdefgh")));
        const auto answer = plain.next();
        QVERIFY(answer);
        QCOMPARE(answer->value(QStringLiteral("code")).toString(), QStringLiteral("tls-required"));
    }
    ChannelClient client;
    client.setSettings(settings());
    QVERIFY(!client.connectToServer());
    QCOMPARE(client.lastErrorKind(), ChannelClient::ErrorKind::TlsFailed);
    Channel::ClientSettings tls = settings();
    tls.tls = true;
    tls.caFile = certificate;
    client.setSettings(tls);
    QVERIFY2(client.connectToServer(), qPrintable(client.lastError()));

    // A site that must let old workstations in for a while says so.
    m_server->stop();
    setIni(QStringLiteral("Tls/AllowPlain"), true);
    QCOMPARE(m_server->start(), QString());
    client.setSettings(settings());
    QVERIFY2(client.connectToServer(), qPrintable(client.lastError()));
}

void tst_ServerAttacks::relayedSignOnFails()
{
    const QString certificate = m_work.filePath(QStringLiteral("server.pem"));
    const QString key = m_work.filePath(QStringLiteral("server.key"));
    const QString relayCertificate = m_work.filePath(QStringLiteral("relay.pem"));
    const QString relayKey = m_work.filePath(QStringLiteral("relay.key"));
    QCOMPARE(makeCertificate(certificate, key, QStringLiteral("server")), QString());
    QCOMPARE(makeCertificate(relayCertificate, relayKey, QStringLiteral("relay")), QString());
    setIni(QStringLiteral("Tls/Certificate"), certificate);
    setIni(QStringLiteral("Tls/PrivateKey"), key);
    QCOMPARE(m_server->start(), QString());

    // The workstation trusts both certificates (the relay's came from an authority it trusts,
    // or was slipped into its store).
    const QString trusted = m_work.filePath(QStringLiteral("trusted.pem"));
    {
        QFile out(trusted);
        QVERIFY(out.open(QIODevice::WriteOnly));
        for (const QString &file : {certificate, relayCertificate}) {
            QFile in(file);
            QVERIFY(in.open(QIODevice::ReadOnly));
            out.write(in.readAll());
        }
    }
    auto relayTls = *Channel::ServerSettings::loadTls(relayCertificate, relayKey);
    QThread thread;
    thread.start();
    TlsRelay *relay = nullptr;
    quint16 relayPort = 0;
    QObject anchor;
    anchor.moveToThread(&thread);
    QMetaObject::invokeMethod(
        &anchor,
        [&] {
            relay = new TlsRelay(relayTls, m_server->channelPort());
            relay->listen(QHostAddress::LocalHost);
            relayPort = relay->serverPort();
        },
        Qt::BlockingQueuedConnection);
    QVERIFY(relayPort != 0);

    Channel::ClientSettings through = settings();
    through.tls = true;
    through.caFile = trusted;
    through.port = relayPort;
    ChannelClient client;
    client.setSettings(through);
    QVERIFY(!client.connectToServer());
    QCOMPARE(client.lastErrorKind(), ChannelClient::ErrorKind::SignOnRefused);
    QTRY_VERIFY(m_server->log().contains(QStringLiteral("channel binding does not match")));

    // Straight to the server the same workstation signs on.
    through.port = m_server->channelPort();
    client.setSettings(through);
    QVERIFY2(client.connectToServer(), qPrintable(client.lastError()));

    QMetaObject::invokeMethod(
        &anchor, [&] { delete relay; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}

void tst_ServerAttacks::configurationReadableByOthers()
{
    const QString file = m_site->configFile();
    // set-organ leaves the file to its owner alone, and the verifier costs a guess 100,000
    // rounds of PBKDF2.
    QProcess set;
    set.start(Program,
              {QStringLiteral("set-organ"),
               QStringLiteral("Branch"),
               QStringLiteral("--account-sets"),
               QStringLiteral("A02"),
               QStringLiteral("--config"),
               file});
    set.write("branch-pass\n");
    set.closeWriteChannel();
    QVERIFY(set.waitForFinished(60000));
    QCOMPARE(set.exitCode(), 0);
    QVERIFY(!(QFileInfo(file).permissions() & QFileDevice::Permissions(0x0077)));
    {
        const QSettings ini(file, QSettings::IniFormat);
        const QString verifier = ini.value(QStringLiteral("Organisations/3/Verifier")).toString();
        const auto parsed = Channel::ScramVerifier::fromString(verifier);
        QVERIFY2(parsed, qPrintable(verifier));
        QVERIFY(parsed->iterations() >= 100000);
    }

    QVERIFY(QFile::setPermissions(file,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                      | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    QProcess run;
    run.start(Program, {QStringLiteral("run"), QStringLiteral("--config"), file});
    QVERIFY(run.waitForFinished(60000));
    QCOMPARE(run.exitCode(), 1);
    const QString said = QString::fromUtf8(run.readAllStandardError());
    QVERIFY2(said.contains(QStringLiteral("chmod 600 ") + file), qPrintable(said));
    QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QCOMPARE(m_server->start(), QString());
}

void tst_ServerAttacks::unknownOrganisationAnsweredAsAWrongPass()
{
    QCOMPARE(m_server->start(), QString());
    struct Answer
    {
        QString serverFirst;
        QString code;
        QString reason;
    };
    const auto attempt = [this](const QString &organisation, const QString &nonce) {
        Answer answer;
        Channel::ScramClient scram(organisation, QStringLiteral("a guess"), {}, nonce);
        RawPeer peer(m_server->channelPort());
        peer.send(signOnMessage(scram.clientFirst()));
        const auto challenge = peer.next();
        if (!challenge)
            return answer;
        answer.serverFirst = challenge->value(QStringLiteral("serverFirst")).toString();
        peer.send(proofMessage(scram.clientFinal(answer.serverFirst).value_or(QString())));
        const auto refusal = peer.next();
        if (refusal) {
            answer.code = refusal->value(QStringLiteral("code")).toString();
            answer.reason = refusal->value(QStringLiteral("reason")).toString();
        }
        return answer;
    };
    const QString nonce = QStringLiteral("fixednonceforthistest");
    const Answer unknown = attempt(QStringLiteral("华南分公司"), nonce);
    const Answer wrongPass = attempt(QStringLiteral("HQ"), nonce);
    QCOMPARE(unknown.code, QStringLiteral("sign-on-refused"));
    QCOMPARE(unknown.code, wrongPass.code);
    QCOMPARE(unknown.reason, wrongPass.reason);
    // The log keeps the difference for the administrator.
    QTRY_VERIFY(m_server->log().contains(QStringLiteral("unknown organisation")));
    QVERIFY(m_server->log().contains(QStringLiteral("wrong pass")));

    // The made-up organisation's challenge does not change with a restart (nor between servers
    // of one site): asking again tells nothing.
    const QString salt = unknown.serverFirst.section(QLatin1Char(','), 1);
    QVERIFY(salt.startsWith(QStringLiteral("s=")));
    QVERIFY(salt.endsWith(QStringLiteral(",i=100000")));
    m_server->stop();
    QCOMPARE(m_server->start(), QString());
    QCOMPARE(attempt(QStringLiteral("华南分公司"), nonce).serverFirst.section(QLatin1Char(','), 1),
             salt);
}

void tst_ServerAttacks::idleFloodDoesNotShutThePorts_data()
{
    QTest::addColumn<bool>("exhausted");
    // Idle connections that never sign on: the server's limits (fitted to its descriptors)
    // close what is beyond them at once, and a workstation from elsewhere still signs on.
    QTest::newRow("idle connections") << false;
    // Signed-on sessions, each with its account set's database open, take the descriptors the
    // limits leave: the ports rest and come back by themselves once those are gone.
    QTest::newRow("descriptors exhausted") << true;
}

void tst_ServerAttacks::idleFloodDoesNotShutThePorts()
{
    QFETCH(bool, exhausted);
    setIni(QStringLiteral("Limits/SignOnTimeoutMs"), 60000); // the flood stays while we look
    QCOMPARE(m_server->start(512), QString());
    const int descriptorsBefore = m_server->openDescriptors();
    const qint64 rssBefore = m_server->residentKiB();

    std::vector<std::unique_ptr<QTcpSocket>> flood;
    std::vector<std::unique_ptr<ChannelClient>> sessions;
    if (!exhausted) {
        // 1000 idle connections, two thirds to the channel port, from ten addresses.
        for (int i = 0; i < 1000; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + i % 10)));
            socket->connectToHost(QHostAddress::LocalHost,
                                  i % 3 ? m_server->channelPort() : m_server->userPort());
            flood.push_back(std::move(socket));
        }
        // Beyond the listen queue a connection is not made until the server takes one; the
        // flood waits a few seconds in all for them, and not until their sign-on times out.
        int connected = 0;
        const QDeadlineTimer flooded(5000);
        for (auto &socket : flood)
            connected += socket->waitForConnected(int(flooded.remainingTime()));
        qInfo() << connected << "of the flood's connections were made";
    } else {
        // Sessions until the server takes no more (it refuses them near its limit; a server
        // without that defence leaves the last one unanswered until its sign-on times out).
        while (sessions.size() < 400) {
            auto session = std::make_unique<ChannelClient>();
            Channel::ClientSettings quick = settings();
            quick.signOnTimeoutMs = 3000;
            session->setSettings(quick);
            if (!session->connectToServer() || !session->selectAccountSet(7))
                break;
            sessions.push_back(std::move(session));
        }
        QVERIFY2(sessions.size() < 400, "the server's descriptors did not run out");
        qInfo() << sessions.size() << "sessions took the server to its descriptor limit";
    }
    // Peers keep knocking on both ports while the flood holds.
    std::vector<std::unique_ptr<QTcpSocket>> knocking;
    for (const quint16 port : {m_server->channelPort(), m_server->userPort()}) {
        for (int i = 0; i < 4; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->bind(QHostAddress(QStringLiteral("127.0.1.%1").arg(1 + i)));
            socket->connectToHost(QHostAddress::LocalHost, port);
            knocking.push_back(std::move(socket));
        }
    }
    QTest::qWait(500);

    // A listener that takes "out of descriptors" for a passing failure calls accept() over and
    // over while the flood holds, taking a core; one that rests between tries uses next to none.
    constexpr int WatchMs = 2000;
    const qint64 cpuBefore = m_server->cpuMs();
    QElapsedTimer watched;
    watched.start();
    QTest::qWait(WatchMs);
    const double cpuShare = double(m_server->cpuMs() - cpuBefore) / double(watched.elapsed());
    qInfo().noquote() << QStringLiteral(
                             "%1: the server holds %2 descriptors (%3 before), RSS %4 KiB (%5 "
                             "before), and used %6 % of a core while it held them")
                             .arg(exhausted ? QStringLiteral("sessions")
                                            : QStringLiteral("flood of 1000"))
                             .arg(m_server->openDescriptors())
                             .arg(descriptorsBefore)
                             .arg(m_server->residentKiB())
                             .arg(rssBefore)
                             .arg(qRound(cpuShare * 100));
    QVERIFY2(cpuShare < 0.1, qPrintable(QString::number(cpuShare)));

    // A workstation signs on within a second; once its user has signed in, its notice listener
    // is taken within one more.
    const auto signsOnWithinASecond = [this](ChannelClient &client) {
        QElapsedTimer timer;
        timer.start();
        Channel::ClientSettings quick = settings();
        quick.connectTimeoutMs = 1000;
        quick.signOnTimeoutMs = 1000;
        client.setSettings(quick);
        while (timer.elapsed() < 1000) {
            if (client.connectToServer()) {
                qInfo() << "a workstation signed on after" << timer.elapsed() << "ms";
                return QString();
            }
        }
        return client.lastError();
    };
    const auto isHeardWithinASecond = [this](const ChannelClient &client) {
        NoticeListener listener;
        QSignalSpy listening(&listener, &NoticeListener::listening);
        listenAs(listener, client);
        return listening.wait(1000);
    };
    if (!exhausted) {
        ChannelClient during;
        QCOMPARE(signsOnWithinASecond(during), QString());
    }
    flood.clear();
    sessions.clear();
    knocking.clear();
    QTest::qWait(100);
    ChannelClient after;
    QCOMPARE(signsOnWithinASecond(after), QString());
    QVERIFY(signIn(after));
    QVERIFY(isHeardWithinASecond(after));
}

void tst_ServerAttacks::parallelGuessesAreThrottled()
{
    setIni(QStringLiteral("Throttle/LockoutFailures"), 10);
    // Room for all 50 at once from one address, so that the throttle alone has to hold.
    setIni(QStringLiteral("Connections/MaxPendingPerAddress"), 100);
    QCOMPARE(m_server->start(), QString());
    // 50 connections opened first, each brought to its challenge...
    const QHostAddress attacker(QStringLiteral("127.0.0.3"));
    std::vector<std::unique_ptr<RawPeer>> peers;
    QStringList finals;
    for (int i = 0; i < 50; ++i) {
        auto peer = std::make_unique<RawPeer>(m_server->channelPort(), attacker);
        Channel::ScramClient scram(Organisation, QStringLiteral("guess %1").arg(i));
        peer->send(signOnMessage(scram.clientFirst()));
        const auto challenge = peer->next();
        QVERIFY(challenge);
        finals << scram.clientFinal(challenge->value(QStringLiteral("serverFirst")).toString())
                      .value_or(QString());
        peers.push_back(std::move(peer));
    }
    // ...then 50 wrong proofs at once.
    for (int i = 0; i < 50; ++i)
        peers[i]->send(proofMessage(finals[i]));
    int throttled = 0;
    for (auto &peer : peers) {
        const auto answer = peer->next(20000);
        QVERIFY(answer);
        throttled += answer->value(QStringLiteral("code")).toString() == QLatin1String("throttled");
    }
    QTRY_VERIFY(m_server->log().count(QStringLiteral("sign-on refused")) >= 50);
    const int evaluated = int(m_server->log().count(QStringLiteral("wrong pass")));
    qInfo() << "of 50 parallel wrong proofs" << evaluated << "were checked," << throttled
            << "throttled";
    QVERIFY2(evaluated <= 10, qPrintable(QString::number(evaluated)));
    QCOMPARE(throttled, 50 - evaluated);

    // A right sign-on of another organisation, from elsewhere, does not wipe the count: the
    // organisation under attack stays locked, and so does the attacker's address.
    ChannelClient hq;
    hq.setSettings(settings(QStringLiteral("HQ"), QStringLiteral("hq-pass")));
    QVERIFY(hq.connectToServer());
    ChannelClient victim;
    victim.setSettings(settings());
    QVERIFY(!victim.connectToServer());
    QCOMPARE(victim.lastErrorKind(), ChannelClient::ErrorKind::Throttled);
    RawPeer again(m_server->channelPort(), attacker);
    const auto answer = again.next();
    QVERIFY(answer);
    QCOMPARE(answer->value(QStringLiteral("code")).toString(), QStringLiteral("throttled"));
}

void tst_ServerAttacks::sysadminLoginIsWarnedAbout()
{
    // The test server's account sets run under its sysadmin login, as a site's made with `sa`
    // do: their users' statements could reach every database of the server.
    QProcess check;
    check.start(Program,
                {QStringLiteral("check"), QStringLiteral("--config"), m_site->configFile()});
    QVERIFY(check.waitForFinished(120000));
    const QString out = QString::fromUtf8(check.readAllStandardOutput());
    QVERIFY2(out.contains(
                 QStringLiteral("警告：账套 7 的登录 %1 是 sysadmin").arg(m_sql.settings().user)),
             qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("--own-login")), qPrintable(out));
}

QTEST_GUILESS_MAIN(tst_ServerAttacks)
#include "tst_serverattacks.moc"
