// Clients for the soak test: <clients> of them in this one process, each on a thread of its own,
// against tarvo-appserver for <seconds>. Each goes round and round: mostly a session as a
// workstation holds one (sign on, select an account set, sign a user in, listen for notices,
// query, page through a cursor, write a log row, post a notice to its own user), ended at a random
// point: cleanly, by dropping the connection with requests and cursors open, or by giving up on a
// slow statement after a few milliseconds; sometimes a bare peer that goes away in the middle of
// its sign-on or of a frame. At the end it prints one line of figures:
//
//   DONE sessions=<n> abrupt=<n> bare=<n> requests=<n> notices=<n> unexpected=<n>
//   UNEXPECTED <reason>       (at most a few; a failure no misbehaviour of ours explains)
//
//   appserver-soak-clients <host> <port> <user-port> <organisation> <clients> <seconds> <seed>
//   (the organisation's pass in TARVO_SOAK_PASS, the users' encoded password in
//   TARVO_SOAK_PASSWORD)
#include "ChannelClient.h"
#include "FrameCodec.h"
#include "NoticeListener.h"
#include "Protocol.h"
#include "ScramClient.h"
#include "ShellStatements.h"

#include <QCborMap>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <memory>

using Tarvo::Channel::ChannelClient;

namespace {

struct Figures
{
    std::atomic<qint64> sessions{0};
    std::atomic<qint64> abrupt{0};
    std::atomic<qint64> bare{0};
    std::atomic<qint64> requests{0};
    std::atomic<qint64> notices{0};
    std::atomic<qint64> unexpected{0};
    QMutex mutex;
    QStringList reasons;

    void failed(const QString &reason)
    {
        ++unexpected;
        QMutexLocker lock(&mutex);
        if (reasons.size() < 10)
            reasons << reason;
    }
};

struct Config
{
    Tarvo::Channel::ClientSettings channel;
    quint16 userPort = 0;
    QString password; // encoded, as the user query compares it
    QDeadlineTimer end;
};

// A statement that keeps the server busy for a while (some 100 ms), for clients that give up on
// it. Longer would measure something else: the server runs a statement to its end after its
// session is gone.
const QString SlowStatement = QStringLiteral(
    "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 300000) "
    "SELECT COUNT(*) FROM n");

class SoakClient
{
public:
    SoakClient(const Config &config, Figures &figures, quint32 seed)
        : m_config(config)
        , m_figures(figures)
        , m_random(seed)
    {}

    void run()
    {
        while (!m_config.end.hasExpired()) {
            const int pick = int(m_random.bounded(100));
            if (pick < 8)
                bareSignOn();
            else if (pick < 12)
                partialFrame();
            else
                session();
        }
    }

private:
    // Lets the thread's event loop run (notices, drops) for up to `ms`.
    void idle(int ms)
    {
        QDeadlineTimer until(ms);
        while (!until.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, int(until.remainingTime()));
    }

    void expect(bool ok, const QString &what, const QString &reason)
    {
        ++m_figures.requests;
        if (!ok)
            m_figures.failed(what + QLatin1String(": ") + reason);
    }

    void bareSignOn()
    {
        ++m_figures.bare;
        QTcpSocket socket;
        socket.connectToHost(m_config.channel.host, m_config.channel.port);
        if (!socket.waitForConnected(5000))
            return m_figures.failed(QStringLiteral("bare connect: ") + socket.errorString());
        Tarvo::Channel::ScramClient scram(m_config.channel.organisation, m_config.channel.pass);
        socket.write(Tarvo::Channel::encodeFrame(
            {{QStringLiteral("type"), QStringLiteral("sign-on")},
             {QStringLiteral("version"), Tarvo::Channel::Protocol::Version},
             {QStringLiteral("clientId"), QByteArray(16, char(m_random.bounded(256)))},
             {QStringLiteral("clientFirst"), scram.clientFirst()}}));
        socket.flush();
        if (m_random.bounded(2))
            socket.waitForReadyRead(2000); // the challenge, then gone
        socket.abort();
    }

    void partialFrame()
    {
        ++m_figures.bare;
        QTcpSocket socket;
        socket.connectToHost(m_config.channel.host,
                             m_random.bounded(2) ? m_config.channel.port : m_config.userPort);
        if (!socket.waitForConnected(5000))
            return m_figures.failed(QStringLiteral("bare connect: ") + socket.errorString());
        QByteArray frame
            = Tarvo::Channel::encodeFrame({{QStringLiteral("type"), QStringLiteral("listen")},
                                           {QStringLiteral("clientId"), QByteArray(16, 'x')},
                                           {QStringLiteral("token"), QByteArray(32, 'y')}});
        socket.write(frame.left(int(m_random.bounded(qsizetype(frame.size())))));
        socket.flush();
        idle(int(m_random.bounded(200)));
        if (m_random.bounded(2))
            socket.abort();
        else
            socket.disconnectFromHost();
    }

    void session()
    {
        ++m_figures.sessions;
        if (!m_client || m_random.bounded(4) == 0) {
            m_client = std::make_unique<ChannelClient>(); // a new workstation
            m_client->setSettings(m_config.channel);
        }
        ChannelClient &client = *m_client;
        if (auto connected = client.connectToServer(); !connected)
            return expect(false, QStringLiteral("sign-on"), connected.error());
        const int key = m_random.bounded(2) ? 7 : 9;
        const QString user = m_random.bounded(2) ? QStringLiteral("0002") : QStringLiteral("0003");
        const auto selected = client.selectAccountSet(key);
        expect(bool(selected), QStringLiteral("select"), selected ? QString() : selected.error());
        const auto signedIn = client.query(Tarvo::Sql::userQuery(user, m_config.password));
        expect(signedIn && signedIn->rows.size() == 1,
               QStringLiteral("user query"),
               signedIn ? QStringLiteral("%1 rows").arg(signedIn->rows.size()) : signedIn.error());
        if (!selected || !signedIn)
            return;

        std::unique_ptr<Tarvo::Channel::NoticeListener> listener;
        if (m_random.bounded(2)) {
            listener = std::make_unique<Tarvo::Channel::NoticeListener>();
            QObject::connect(listener.get(),
                             &Tarvo::Channel::NoticeListener::noticeReceived,
                             listener.get(),
                             [this] { ++m_figures.notices; });
            listener->start({m_config.channel.host,
                             m_config.userPort,
                             client.clientId(),
                             client.noticeToken(),
                             false,
                             {}});
        }
        std::vector<std::unique_ptr<Tarvo::Channel::ChannelCursor>> cursors;
        const int actions = 1 + int(m_random.bounded(8));
        for (int i = 0; i < actions && !m_config.end.hasExpired(); ++i) {
            idle(int(m_random.bounded(150)));
            switch (m_random.bounded(6)) {
            case 0: {
                const auto value = client.scalar(QStringLiteral("SELECT COUNT(*) FROM T_SYS_User"));
                expect(bool(value), QStringLiteral("scalar"), value ? QString() : value.error());
                break;
            }
            case 1: {
                const auto rows = client.query(QStringLiteral("SELECT * FROM T_SYS_User"));
                expect(bool(rows), QStringLiteral("query"), rows ? QString() : rows.error());
                break;
            }
            case 2: {
                auto cursor = client.openCursor(
                    QStringLiteral("SELECT FID, FLog FROM T_SYS_Log ORDER BY FID DESC"), 5);
                expect(bool(cursor), QStringLiteral("cursor"), cursor ? QString() : cursor.error());
                if (cursor)
                    cursors.push_back(std::move(*cursor)); // left open
                break;
            }
            case 3: {
                const auto written = client.execute({Tarvo::Sql::logRowStatement(
                    1, 0, QStringLiteral("soak"), QStringLiteral("soak"))});
                expect(
                    bool(written), QStringLiteral("write"), written ? QString() : written.error());
                break;
            }
            case 4: {
                const auto posted = client.postNotice(
                    {2001, int(m_random.bounded(100000)), QStringLiteral("SOAK")}, user);
                expect(bool(posted),
                       QStringLiteral("post-notice"),
                       posted ? QString() : posted.error());
                break;
            }
            default: {
                const auto pong = client.ping();
                expect(bool(pong), QStringLiteral("ping"), pong ? QString() : pong.error());
                break;
            }
            }
            if (!client.isConnected())
                return; // counted as unexpected above
        }

        switch (m_random.bounded(4)) {
        case 0: // a clean end
            cursors.clear();
            client.disconnectFromServer();
            break;
        case 1: { // gives up on a slow statement: the connection drops with it under way
            ++m_figures.abrupt;
            Tarvo::Channel::ClientSettings impatient = m_config.channel;
            impatient.requestTimeoutMs = 1 + int(m_random.bounded(30));
            client.setSettings(impatient);
            (void)client.scalar(SlowStatement);
            client.setSettings(m_config.channel);
            client.disconnectFromServer();
            break;
        }
        default: // the workstation goes away with whatever it has open
            ++m_figures.abrupt;
            cursors.clear();
            m_client.reset();
            break;
        }
    }

    const Config &m_config;
    Figures &m_figures;
    QRandomGenerator m_random;
    std::unique_ptr<ChannelClient> m_client;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 8)
        return 2;
    Config config;
    config.channel.host = arguments.at(1);
    config.channel.port = quint16(arguments.at(2).toUInt());
    config.userPort = quint16(arguments.at(3).toUInt());
    config.channel.organisation = arguments.at(4);
    config.channel.pass = qEnvironmentVariable("TARVO_SOAK_PASS");
    config.channel.requestTimeoutMs = 30000;
    config.password = qEnvironmentVariable("TARVO_SOAK_PASSWORD");
    const int clients = arguments.at(5).toInt();
    config.end = QDeadlineTimer(qint64(arguments.at(6).toDouble() * 1000));
    const quint32 seed = arguments.at(7).toUInt();

    Figures figures;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < clients; ++i) {
        threads.push_back(std::unique_ptr<QThread>(QThread::create([&config, &figures, seed, i] {
            SoakClient(config, figures, seed * 7919u + quint32(i)).run();
        })));
        threads.back()->start();
    }
    for (auto &thread : threads)
        thread->wait();
    for (const QString &reason : std::as_const(figures.reasons))
        std::printf("UNEXPECTED %s\n", qPrintable(reason));
    std::printf("DONE sessions=%lld abrupt=%lld bare=%lld requests=%lld notices=%lld "
                "unexpected=%lld\n",
                qint64(figures.sessions),
                qint64(figures.abrupt),
                qint64(figures.bare),
                qint64(figures.requests),
                qint64(figures.notices),
                qint64(figures.unexpected));
    std::fflush(stdout);
    return 0;
}
