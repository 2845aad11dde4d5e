// The client and the server framework talking over loopback TCP: sign-on, every request, paging,
// errors, time-outs, TLS, concurrency of sessions, a clean stop, and the notice port.
#include "ChannelClient.h"
#include "FrameCodec.h"
#include "NoticeListener.h"
#include "Protocol.h"
#include "ScramServer.h"
#include "TestServer.h"

#include <QCborArray>
#include <QElapsedTimer>
#include <QMutex>
#include <QProcess>
#include <QSignalSpy>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <functional>

using namespace Tarvo::Channel;
using namespace ChannelTest;
using Kind = ChannelClient::ErrorKind;

namespace {

// The audit lines the server writes, from whatever thread.
struct LogCapture
{
    static LogCapture *current;
    QMutex mutex;
    QStringList lines;
    QtMessageHandler previous = nullptr;

    LogCapture()
    {
        current = this;
        previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &context, const QString &text) {
                if (qstrcmp(context.category, "tarvo.channel.audit") == 0) {
                    QMutexLocker lock(&current->mutex);
                    current->lines.append(text);
                }
                current->previous(type, context, text);
            });
    }
    ~LogCapture()
    {
        qInstallMessageHandler(previous);
        current = nullptr;
    }
    QStringList take()
    {
        QMutexLocker lock(&mutex);
        return std::exchange(lines, {});
    }
    int count(const QString &start)
    {
        QMutexLocker lock(&mutex);
        return int(std::count_if(
            lines.cbegin(), lines.cend(), [&](const QString &l) { return l.startsWith(start); }));
    }
};
LogCapture *LogCapture::current = nullptr;

// A server of the test's own making on a thread: takes one connection and runs `script` on it
// with blocking calls.
class FakeServer
{
public:
    explicit FakeServer(std::function<void(QTcpSocket &)> script)
    {
        m_thread.reset(QThread::create([this, script] {
            QTcpServer listener;
            if (listener.listen(QHostAddress::LocalHost))
                m_port = listener.serverPort();
            m_ready.release();
            if (!m_port || !listener.waitForNewConnection(10000))
                return;
            std::unique_ptr<QTcpSocket> socket(listener.nextPendingConnection());
            script(*socket);
        }));
        m_thread->start();
        m_ready.acquire();
    }
    ~FakeServer() { m_thread->wait(); }
    quint16 port() const { return m_port; }

private:
    std::unique_ptr<QThread> m_thread;
    QSemaphore m_ready;
    quint16 m_port = 0;
};

std::optional<QCborMap>
readMessage(QTcpSocket &socket, FrameDecoder &decoder, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        QCborMap message;
        const auto result = decoder.next(message);
        if (result == FrameDecoder::Result::Message)
            return message;
        if (result == FrameDecoder::Result::Error || deadline.hasExpired())
            return std::nullopt;
        if (!socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))
            && socket.bytesAvailable() == 0 && socket.state() != QAbstractSocket::ConnectedState)
            return std::nullopt;
        decoder.append(socket.readAll());
    }
}

// The error of a result, for test messages: empty when there is none.
template<typename E> QString errorText(const E &result)
{
    return result ? QString() : result.error();
}

quint16 unusedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort(); // free again once the probe is gone
}

} // namespace

class tst_Channel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void signOnAndEveryRequest();
    void clientIdentifierIsKeptAcrossReconnects();
    void requestErrorsCarryTheReason();
    void largeResultTravelsInPages();
    void cursorReadThroughIsReadOnePageAhead();
    void cursorsAreClosedAndLimited();
    void rowLargerThanAFrame();
    void rowsThatDoNotFitThePageWaitForTheNext_data();
    void rowsThatDoNotFitThePageWaitForTheNext();
    void requestLargerThanAFrameIsNotSent();
    void signOnRefusals_data();
    void signOnRefusals();
    void repeatedFailuresAreThrottled();
    void auditLogHoldsNoSecret();
    void serverNotThere();
    void serverThatNeverAnswers();
    void serverThatDoesNotAccept();
    void serverWithoutTheVerifierIsNotBelieved();
    void droppedServerIsSeenWithoutACall();
    void idleSessionIsClosedByTheServer();
    void keepAliveHoldsAnIdleSession();
    void requestsHoldASessionAndItsIdleTimeRunsFromTheLast();
    void signedInUserIsSeenByTheNetworkThread();
    void requestTimeOutDropsTheConnection();
    void slowRequestDoesNotStallOtherSessions();
    void cancelStopsOnlyTheRequestItNames_data();
    void cancelStopsOnlyTheRequestItNames();
    void sessionsBeyondTheLimitAreRefused_data();
    void sessionsBeyondTheLimitAreRefused();
    void cleanStopFinishesRequestsInFlight();
    void tls_data();
    void tls();
    void noticesReachTheirListener();
    void noticeListenerNeedsALiveSession();

private:
    QTemporaryDir m_tlsDir;
    QString m_certificate;
    QString m_key;
};

void tst_Channel::initTestCase()
{
    // A self-signed certificate for "localhost", made for this run only.
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    QVERIFY2(!openssl.isEmpty(),
             "the openssl command is needed (scripts/install-deps.sh installs it)");
    QVERIFY(m_tlsDir.isValid());
    m_certificate = m_tlsDir.filePath(QStringLiteral("cert.pem"));
    m_key = m_tlsDir.filePath(QStringLiteral("key.pem"));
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
                   m_key,
                   QStringLiteral("-out"),
                   m_certificate,
                   QStringLiteral("-days"),
                   QStringLiteral("2"),
                   QStringLiteral("-subj"),
                   QStringLiteral("/CN=localhost"),
                   QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=DNS:localhost")});
    QVERIFY(process.waitForFinished(30000));
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
}

void tst_Channel::signOnAndEveryRequest()
{
    TestServer server;
    QVERIFY(server.isListening());
    ChannelClient client;
    QVERIFY(!client.isConnected());
    QCOMPARE(client.ping().error(), QStringLiteral("没有连接中间层服务器"));
    QCOMPARE(client.lastErrorKind(), Kind::NotConnected);

    QCOMPARE(client.serverEngine(), QString());
    client.setSettings(clientSettings(server.port()));
    const auto connected = client.connectToServer();
    QVERIFY2(connected, qPrintable(errorText(connected)));
    QVERIFY(client.isConnected());
    // The server names its database engine at sign-on.
    QCOMPARE(client.serverEngine(), QStringLiteral("embedded"));
    QCOMPARE(client.host(), QStringLiteral("127.0.0.1"));
    QCOMPARE(client.clientId().size(), 16);
    QTRY_COMPARE(server.sessionCount(), 1);
    const SessionInfo session
        = server.call([&] { return server.server()->findSession(client.clientId()).value(); });
    QCOMPARE(session.organisation, Organisation);
    QVERIFY(!session.accountSet);

    // Account sets in the server's order, not sorted by key.
    const auto sets = client.listAccountSets();
    QVERIFY(sets);
    QCOMPARE(*sets, MemoryHandler::accountSets());
    QVERIFY(client.selectAccountSet(9));
    QCOMPARE(client.selectedAccountSet(), std::optional<int>(9));
    QCOMPARE(
        server.call([&] { return server.server()->findSession(client.clientId())->accountSet; }),
        std::optional<int>(9));

    const auto rows = client.query(QStringLiteral("SELECT rows 3"));
    QVERIFY2(rows, qPrintable(errorText(rows)));
    QCOMPARE(rows->columns, NumberedCursor(0, {}).columns());
    QCOMPARE(rows->rows.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const Row expected = NumberedCursor::row(i);
        QCOMPARE(rows->rows[i].size(), expected.size());
        QCOMPARE(rows->rows[i][0], QVariant(qlonglong(i)));
        QCOMPARE(rows->rows[i][1], expected[1]);
        QCOMPARE(rows->rows[i][2], expected[2]);
        QCOMPARE(rows->rows[i][3].toDateTime(), expected[3].toDateTime());
        QCOMPARE(rows->rows[i][3].toDateTime().time().msec(),
                 expected[3].toDateTime().time().msec());
        QCOMPARE(rows->rows[i][4], expected[4]);
        QCOMPARE(rows->rows[i][5], expected[5]);
        QVERIFY(rows->rows[i][6].isNull());
    }
    const auto types = client.query(QStringLiteral("SELECT types"));
    QVERIFY(types);
    const Row &t = types->rows.value(0);
    QCOMPARE(t.value(0), QVariant(QStringLiteral("2024-01-02")));
    QCOMPARE(t.value(1), QVariant(QStringLiteral("9223372036854775808")));
    QCOMPARE(t.value(2), QVariant(std::numeric_limits<qlonglong>::min()));
    QCOMPARE(t.value(3).toDateTime(), QDateTime(QDate(2023, 12, 31), QTime(16, 0, 0, 1), Qt::UTC));
    QCOMPARE(t.value(4).toDateTime().offsetFromUtc(), -3600);
    QCOMPARE(t.value(5), QVariant(0.5));

    QCOMPARE(client.scalar(QStringLiteral("SELECT value 汉字")).value(),
             QVariant(QStringLiteral("汉字")));
    QVERIFY(client.scalar(QStringLiteral("SELECT none")).value().isNull());

    QVERIFY(client.execute({QStringLiteral("INSERT 1"), QStringLiteral("INSERT 2")}));
    // In order: stops at the failure, what ran before stays.
    const auto stopped = client.execute(
        {QStringLiteral("INSERT 3"), QStringLiteral("FAIL here"), QStringLiteral("INSERT 4")});
    QCOMPARE(stopped.error(), QStringLiteral("第 2 条语句失败：FAIL here"));
    // In one transaction: nothing stays.
    const auto rolledBack = client.execute({QStringLiteral("INSERT 5"), QStringLiteral("FAIL")},
                                           ExecuteMode::OneTransaction);
    QVERIFY(!rolledBack);
    QVERIFY(client.execute({QStringLiteral("INSERT 6")}, ExecuteMode::OneTransaction));
    {
        QMutexLocker lock(&server.state().mutex);
        QCOMPARE(server.state().executed,
                 (QStringList{QStringLiteral("INSERT 1"),
                              QStringLiteral("INSERT 2"),
                              QStringLiteral("INSERT 3"),
                              QStringLiteral("INSERT 6")}));
    }

    const auto now = client.serverDateTime();
    QVERIFY(now);
    QCOMPARE(*now, serverClock());
    QCOMPARE(now->timeSpec(), Qt::LocalTime);
    QCOMPARE(now->time().msec(), 765);

    QVERIFY(client.postNotice({2001, 88, QStringLiteral("XSDD-0001")}, QStringLiteral("0001")));
    {
        QMutexLocker lock(&server.state().mutex);
        QCOMPARE(server.state().notices, QStringList{QStringLiteral("9/0001/2001/88/XSDD-0001")});
    }
    QVERIFY(client.ping());
    QCOMPARE(client.lastErrorKind(), Kind::None);

    // The handler ran on a thread of the session, neither the server's nor the test's.
    {
        QMutexLocker lock(&server.state().mutex);
        QCOMPARE(server.state().threads.size(), 1);
        QVERIFY(!server.state().threads.contains(QThread::currentThread()));
        QCOMPARE(server.state().handlersAlive, 1);
    }
    client.disconnectFromServer();
    QVERIFY(!client.isConnected());
    QTRY_COMPARE(server.sessionCount(), 0);
    // Destroyed on its own thread once the session is gone.
    QTRY_COMPARE(([&] {
                     QMutexLocker lock(&server.state().mutex);
                     return server.state().handlersAlive;
                 }()),
                 0);
}

void tst_Channel::clientIdentifierIsKeptAcrossReconnects()
{
    TestServer server;
    ChannelClient client;
    ChannelClient other;
    QVERIFY(client.clientId() != other.clientId());
    client.setSettings(clientSettings(server.port()));
    const QByteArray id = client.clientId();
    QVERIFY(client.connectToServer());
    QVERIFY(client.selectAccountSet(7));
    QVERIFY(client.reconnect());
    QCOMPARE(client.clientId(), id);
    // The account set is selected again on the new session.
    QCOMPARE(client.selectedAccountSet(), std::optional<int>(7));
    QTRY_COMPARE(server.sessionCount(), 1);
    QCOMPARE(server.call([&] { return server.server()->findSession(id)->accountSet; }),
             std::optional<int>(7));
}

void tst_Channel::requestErrorsCarryTheReason()
{
    TestServer server;
    ChannelClient client;
    client.setSettings(clientSettings(server.port()));
    QVERIFY(client.connectToServer());

    QCOMPARE(client.query(QStringLiteral("SELECT fail 对象名 'T_X' 无效。")).error(),
             QStringLiteral("对象名 'T_X' 无效。"));
    QCOMPARE(client.lastErrorKind(), Kind::RequestFailed);
    QCOMPARE(client.scalar(QStringLiteral("SELECT fail 除数为零")).error(),
             QStringLiteral("除数为零"));
    QCOMPARE(client.selectAccountSet(42).error(), QStringLiteral("账套 42 不存在"));
    QVERIFY(!client.selectedAccountSet());
    // Without an account set the handler refuses; so does a handler that breaks the row shape.
    QCOMPARE(client.postNotice({1, 2, QStringLiteral("N")}, QStringLiteral("0001")).error(),
             QStringLiteral("没有选择账套"));
    QCOMPARE(client.query(QStringLiteral("SELECT badrow")).error(),
             QStringLiteral("查询结果的一行有 1 个值，而列有 2 个"));
    // None of these costs the connection.
    QVERIFY(client.isConnected());
    QVERIFY(client.ping());
}

void tst_Channel::largeResultTravelsInPages()
{
    ServerSettings settings = testSettings();
    settings.pageBytes = 256 * 1024;
    TestServer server(settings);
    ChannelClient client;
    ClientSettings clientSide = clientSettings(server.port());
    // The whole result is several MB; the client takes no frame over 1 MB.
    clientSide.maxFrameSize = 1024 * 1024;
    client.setSettings(clientSide);
    QVERIFY(client.connectToServer());

    const auto rows = client.query(QStringLiteral("SELECT rows 100000"));
    QVERIFY2(rows, qPrintable(errorText(rows)));
    QCOMPARE(rows->rows.size(), 100000);
    // Every row once, in order, also while pages are asked ahead.
    for (qsizetype i = 0; i < rows->rows.size(); ++i) {
        if (rows->rows[i][0] != QVariant(qlonglong(i)))
            QFAIL(qPrintable(
                QStringLiteral("row %1 holds id %2").arg(i).arg(rows->rows[i][0].toLongLong())));
    }
    for (const int i : {0, 1, 4999, 5000, 65535, 99999}) {
        QCOMPARE(rows->rows[i][0], QVariant(qlonglong(i)));
        QCOMPARE(rows->rows[i][1], QVariant(QStringLiteral("名称%1").arg(i)));
        QCOMPARE(rows->rows[i][3].toDateTime(), serverClock().addMSecs(i));
    }
    {
        QMutexLocker lock(&server.state().mutex);
        QVERIFY(server.state().fetches > 20);
    }

    // The console's way: a page when it needs one; rows already here come without a request.
    auto cursor = client.openCursor(QStringLiteral("SELECT rows 250"), 100);
    QVERIFY(cursor);
    QCOMPARE((*cursor)->columns().size(), 7);
    int fetchesBefore = 0;
    {
        QMutexLocker lock(&server.state().mutex);
        fetchesBefore = server.state().fetches;
    }
    const auto first = (*cursor)->fetch(40);
    QCOMPARE(first->size(), 40);
    QCOMPARE((*cursor)->fetch(100)->size(), 60);
    {
        QMutexLocker lock(&server.state().mutex);
        QCOMPARE(server.state().fetches, fetchesBefore);
    }
    QCOMPARE((*cursor)->fetch(100)->size(), 100);
    const auto last = (*cursor)->fetch(1000);
    QCOMPARE(last->size(), 50);
    QCOMPARE(last->last()[0], QVariant(qlonglong(249)));
    QVERIFY((*cursor)->atEnd());
    QVERIFY((*cursor)->fetch(10)->isEmpty());
}

void tst_Channel::cursorReadThroughIsReadOnePageAhead()
{
    TestServer server;
    ChannelClient client;
    client.setSettings(clientSettings(server.port()));
    QVERIFY(client.connectToServer());
    const auto served = [&server] {
        QMutexLocker lock(&server.state().mutex);
        return server.state().rowsServed;
    };
    // A request the session's worker answers after everything sent before it.
    const auto answered = [&client](const QString &text) {
        const auto value = client.scalar(QStringLiteral("SELECT value ") + text);
        return value && value->toString() == text;
    };

    auto cursor = client.openCursor(QStringLiteral("SELECT rows 1000"), 100);
    QVERIFY2(cursor, qPrintable(errorText(cursor)));
    QCOMPARE((*cursor)->fetch(100)->size(), 100);
    QVERIFY(answered(QStringLiteral("a")));
    QCOMPARE(served(), 100); // a grid showing only its first rows asks nothing more

    // Asked for a second page, the cursor is read through: the third is asked for at once, and
    // its answer, come while another request was waited for, is kept for the cursor.
    const auto second = (*cursor)->fetch(100);
    QCOMPARE(second->size(), 100);
    QCOMPARE(second->first()[0], QVariant(qlonglong(100)));
    QVERIFY(answered(QStringLiteral("b")));
    QCOMPARE(served(), 300);
    const auto third = (*cursor)->fetch(100);
    QCOMPARE(third->size(), 100);
    QCOMPARE(third->first()[0], QVariant(qlonglong(200)));
    QCOMPARE(third->last()[0], QVariant(qlonglong(299)));
    QVERIFY(answered(QStringLiteral("c")));
    QCOMPARE(served(), 400); // one page ahead, never more

    // Closed with a page asked ahead: that page is no answer to anything later.
    cursor->reset();
    QVERIFY(answered(QStringLiteral("d")));
    auto next = client.openCursor(QStringLiteral("SELECT rows 3"), 100);
    QVERIFY2(next, qPrintable(errorText(next)));
    const auto rows = (*next)->fetch(100);
    QCOMPARE(rows->size(), 3);
    QCOMPARE(rows->first()[0], QVariant(qlonglong(0)));

    // A page asked ahead on a connection that is gone is no page of the new one.
    auto dropped = client.openCursor(QStringLiteral("SELECT rows 1000"), 100);
    QVERIFY(dropped);
    QCOMPARE((*dropped)->fetch(100)->size(), 100);
    QCOMPARE((*dropped)->fetch(100)->size(), 100);
    QVERIFY(client.reconnect());
    QCOMPARE((*dropped)->fetch(100).error(),
             QStringLiteral("打开查询的连接已经断开，查询结果已失效"));
    QVERIFY(answered(QStringLiteral("e")));
}

void tst_Channel::cursorsAreClosedAndLimited()
{
    TestServer server;
    ChannelClient client;
    client.setSettings(clientSettings(server.port()));
    QVERIFY(client.connectToServer());
    // Closed cursors free their place: more than the limit, one after the other.
    for (int i = 0; i < 40; ++i) {
        auto cursor = client.openCursor(QStringLiteral("SELECT rows 1000"), 10);
        QVERIFY2(cursor, qPrintable(errorText(cursor)));
    }
    std::vector<std::unique_ptr<ChannelCursor>> open;
    for (int i = 0; i < 16; ++i)
        open.push_back(client.openCursor(QStringLiteral("SELECT rows 1000"), 10).value());
    QCOMPARE(client.openCursor(QStringLiteral("SELECT rows 1000"), 10).error(),
             QStringLiteral("同时打开的查询过多"));
    // A cursor whose last page has been sent is gone from the server already.
    open.pop_back();
    std::vector<std::unique_ptr<ChannelCursor>> whole;
    for (int i = 0; i < 3; ++i) {
        whole.push_back(client.openCursor(QStringLiteral("SELECT rows 5"), 10).value());
        QCOMPARE(whole.back()->fetch(10)->size(), 5);
        QVERIFY(whole.back()->atEnd());
    }
    open.push_back(client.openCursor(QStringLiteral("SELECT rows 1000"), 10).value());
    QVERIFY(!client.openCursor(QStringLiteral("SELECT rows 1000"), 10));

    // A cursor dies with its connection; rows it had already received stay readable.
    QVERIFY(client.reconnect());
    QCOMPARE(open.front()->fetch(10)->size(), 10);
    const auto stale = open.front()->fetch(10);
    QCOMPARE(stale.error(), QStringLiteral("打开查询的连接已经断开，查询结果已失效"));
    QVERIFY(client.ping());
}

void tst_Channel::rowLargerThanAFrame()
{
    ServerSettings settings = testSettings();
    settings.maxFrameSize = 64 * 1024;
    TestServer server(settings);
    ChannelClient client;
    client.setSettings(clientSettings(server.port()));
    QVERIFY(client.connectToServer());
    QCOMPARE(client.query(QStringLiteral("SELECT wide 60000")).value().rows[0][0].toString().size(),
             60000);
    QCOMPARE(client.query(QStringLiteral("SELECT wide 70000")).error(),
             QStringLiteral("查询结果中有一行超过了通讯帧的上限"));
    QVERIFY(client.ping());
    // A value the same.
    QCOMPARE(client.scalar(QStringLiteral("SELECT wide 60000"))->toString().size(), 60000);
    QCOMPARE(client.scalar(QStringLiteral("SELECT wide 70000")).error(),
             QStringLiteral("查询结果中有一行超过了通讯帧的上限"));
    QVERIFY(client.ping());
}

// Rows are measured as they are read: one that would take a page past the frame waits for the
// next page, and every row arrives once, in order.
void tst_Channel::rowsThatDoNotFitThePageWaitForTheNext_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("two rows a page") << 20000;
    QTest::newRow("one row a page, the second carried") << 40000;
    QTest::newRow("one row a page, nearly a frame") << 64000;
}

void tst_Channel::rowsThatDoNotFitThePageWaitForTheNext()
{
    QFETCH(int, width);
    ServerSettings settings = testSettings();
    settings.maxFrameSize = 64 * 1024;
    settings.pageBytes = 32 * 1024;
    TestServer server(settings);
    ChannelClient client;
    ClientSettings clientSide = clientSettings(server.port());
    clientSide.maxFrameSize = 64 * 1024;
    client.setSettings(clientSide);
    QVERIFY(client.connectToServer());
    const auto rows = client.query(QStringLiteral("SELECT wide %1 30").arg(width));
    QVERIFY2(rows, qPrintable(errorText(rows)));
    QCOMPARE(rows->rows.size(), 30);
    for (int i = 0; i < 30; ++i) {
        const QString text = rows->rows[i][0].toString();
        QCOMPARE(text.size(), width);
        QCOMPARE(text.front(), QChar(u'a' + i % 26));
    }
}

void tst_Channel::requestLargerThanAFrameIsNotSent()
{
    ServerSettings settings = testSettings();
    settings.maxFrameSize = 64 * 1024;
    TestServer server(settings);
    ChannelClient client;
    client.setSettings(clientSettings(server.port()));
    QVERIFY(client.connectToServer());
    const auto refused = client.execute({QString(70000, QLatin1Char('x'))});
    QVERIFY(!refused);
    QVERIFY2(refused.error().contains(QStringLiteral("超过了中间层服务器接受的上限")),
             qPrintable(errorText(refused)));
    QCOMPARE(client.lastErrorKind(), Kind::RequestFailed);
    QVERIFY(client.ping());
}

void tst_Channel::signOnRefusals_data()
{
    QTest::addColumn<QString>("organisation");
    QTest::addColumn<QString>("pass");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("text");
    const QString wrongPass
        = QStringLiteral("中间层服务器不接受组织机构“%1”或它的访问口令").arg(Organisation);
    QTest::newRow("wrong pass") << Organisation << QStringLiteral("pencil") << Kind::SignOnRefused
                                << wrongPass;
    QTest::newRow("pass of the other organisation")
        << Organisation << QStringLiteral("hq-pass") << Kind::SignOnRefused << wrongPass;
    // An unknown organisation is answered as a wrong pass: the wire tells nobody which exist.
    QTest::newRow("unknown organisation")
        << QStringLiteral("华南分公司") << Pass << Kind::SignOnRefused
        << QStringLiteral("中间层服务器不接受组织机构“华南分公司”或它的访问口令");
    // An empty name breaks the sign-on message itself.
    QTest::newRow("empty organisation") << QString() << Pass << Kind::ProtocolError << QString();
}

void tst_Channel::signOnRefusals()
{
    QFETCH(QString, organisation);
    QFETCH(QString, pass);
    QFETCH(Kind, kind);
    QFETCH(QString, text);
    TestServer server;
    ChannelClient client;
    ClientSettings settings = clientSettings(server.port());
    settings.organisation = organisation;
    settings.pass = pass;
    client.setSettings(settings);
    const auto result = client.connectToServer();
    QVERIFY(!result);
    QCOMPARE(client.lastErrorKind(), kind);
    if (!text.isEmpty())
        QCOMPARE(result.error(), text);
    QVERIFY(!client.isConnected());
    QCOMPARE(server.sessionCount(), 0);
}

void tst_Channel::repeatedFailuresAreThrottled()
{
    ServerSettings settings = testSettings();
    settings.throttle.lockoutFailures = 3;
    settings.throttle.lockoutSeconds = 600;
    TestServer server(settings);
    ChannelClient client;
    ClientSettings wrong = clientSettings(server.port());
    wrong.pass = QStringLiteral("guess");
    client.setSettings(wrong);
    for (int i = 0; i < 3; ++i) {
        QVERIFY(!client.connectToServer());
        QCOMPARE(client.lastErrorKind(), Kind::SignOnRefused);
    }
    // Now even the right pass is refused from this address for a while.
    client.setSettings(clientSettings(server.port()));
    QCOMPARE(client.connectToServer().error(), QStringLiteral("登录失败次数过多，请稍后再试"));
    QCOMPARE(client.lastErrorKind(), Kind::Throttled);
}

void tst_Channel::auditLogHoldsNoSecret()
{
    LogCapture log;
    {
        TestServer server;
        ChannelClient client;
        client.setSettings(clientSettings(server.port()));
        QVERIFY(client.connectToServer());
        QTRY_COMPARE(log.count(QStringLiteral("signed on:")), 1);
        client.disconnectFromServer();
        QTRY_COMPARE(log.count(QStringLiteral("signed off:")), 1);
        ClientSettings wrong = clientSettings(server.port());
        wrong.pass = QStringLiteral("not-the-pass");
        client.setSettings(wrong);
        QVERIFY(!client.connectToServer());
        QTRY_COMPARE(log.count(QStringLiteral("sign-on refused:")), 1);
        // A name made to forge a line of its own stays on its line.
        wrong.organisation = QStringLiteral("x\nsigned on: session 9");
        client.setSettings(wrong);
        QVERIFY(!client.connectToServer());
        QTRY_COMPARE(log.count(QStringLiteral("sign-on refused:")), 2);
    }
    QStringList lines = log.take();
    QCOMPARE(lines.size(), 4);
    const QString forged = lines.takeLast();
    QVERIFY2(!forged.contains(QLatin1Char('\n')) && forged.contains(QStringLiteral("x?signed on")),
             qPrintable(forged));
    for (const QString &line : lines) {
        QVERIFY2(line.contains(Organisation), qPrintable(line));
        QVERIFY2(line.contains(QStringLiteral("127.0.0.1")), qPrintable(line));
        QVERIFY2(!line.contains(Pass) && !line.contains(QStringLiteral("not-the-pass")),
                 qPrintable(line));
    }
    QVERIFY(lines[2].contains(QStringLiteral("wrong pass")));
}

void tst_Channel::serverNotThere()
{
    ChannelClient client;
    ClientSettings settings = clientSettings(unusedPort());
    client.setSettings(settings);
    const auto result = client.connectToServer();
    QVERIFY(!result);
    QCOMPARE(client.lastErrorKind(), Kind::Unreachable);
    QVERIFY2(result.error().contains(QStringLiteral("连接被拒绝")), qPrintable(errorText(result)));
    QVERIFY(!client.isConnected());
}

void tst_Channel::serverThatNeverAnswers()
{
    // Accepted by the kernel's backlog, never read.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    ChannelClient client;
    ClientSettings settings = clientSettings(silent.serverPort());
    settings.signOnTimeoutMs = 300;
    client.setSettings(settings);
    QCOMPARE(client.connectToServer().error(), QStringLiteral("登录中间层服务器超时"));
    QCOMPARE(client.lastErrorKind(), Kind::TimedOut);
}

void tst_Channel::serverThatDoesNotAccept()
{
    // A listening socket whose backlog is full: the kernel drops further connection requests,
    // as a server host that is down or behind a firewall would.
    QTcpServer full;
    full.setListenBacklogSize(0);
    QVERIFY(full.listen(QHostAddress::LocalHost));
    QTcpSocket first;
    first.connectToHost(QHostAddress::LocalHost, full.serverPort());
    QVERIFY(first.waitForConnected(5000));
    ChannelClient client;
    ClientSettings settings = clientSettings(full.serverPort());
    settings.connectTimeoutMs = 500;
    client.setSettings(settings);
    QCOMPARE(client.connectToServer().error(),
             QStringLiteral("连接中间层服务器 127.0.0.1:%1 超时").arg(full.serverPort()));
    QCOMPARE(client.lastErrorKind(), Kind::TimedOut);
}

void tst_Channel::serverWithoutTheVerifierIsNotBelieved()
{
    // A server that plays along but cannot sign its final message: it lacks the verifier and
    // sends a signature of its own making.
    FakeServer fake([](QTcpSocket &socket) {
        FrameDecoder decoder(FrameLimits{Protocol::DefaultFrameLimit});
        const auto signOn = readMessage(socket, decoder);
        if (!signOn)
            return;
        const auto verifier = ScramVerifier::make(QStringLiteral("a guess"), 4096);
        ScramServer scram([verifier](const QString &) { return verifier; }, QByteArray(32, 'k'));
        const QString serverFirst
            = scram.serverFirst(signOn->value(QStringLiteral("clientFirst")).toString()).value();
        socket.write(encodeFrame({{QStringLiteral("type"), QStringLiteral("challenge")},
                                  {QStringLiteral("serverFirst"), serverFirst},
                                  {QStringLiteral("mechanism"), QStringLiteral("SCRAM-SHA-256")}}));
        if (!readMessage(socket, decoder))
            return;
        socket.write(encodeFrame(
            {{QStringLiteral("type"), QStringLiteral("signed-on")},
             {QStringLiteral("serverFinal"),
              QStringLiteral("v=") + QString::fromLatin1(QByteArray(32, 'v').toBase64())},
             {QStringLiteral("idleTimeout"), 60000},
             {QStringLiteral("maxFrame"), 1 << 20},
             {QStringLiteral("engine"), QStringLiteral("embedded")},
             {QStringLiteral("noticeToken"), QByteArray(Protocol::NoticeTokenSize, 't')},
             {QStringLiteral("session"), 1},
             {QStringLiteral("cancelKey"), QByteArray(Protocol::CancelKeySize, 'c')}}));
        socket.waitForBytesWritten(5000);
        socket.waitForDisconnected(5000);
    });
    ChannelClient client;
    client.setSettings(clientSettings(fake.port()));
    QVERIFY(!client.connectToServer());
    QCOMPARE(client.lastErrorKind(), Kind::ServerNotVerified);
    QVERIFY(!client.isConnected());
}

void tst_Channel::droppedServerIsSeenWithoutACall()
{
    TestServer server;
    ChannelClient client;
    client.setSettings(clientSettings(server.port()));
    QVERIFY(client.connectToServer());
    QSignalSpy lost(&client, &ChannelClient::connectionLost);
    server.call([&] { server.server()->stop(); });
    // Only the event loop runs; no call on the client.
    QTRY_VERIFY(!client.isConnected());
    QTRY_COMPARE(lost.size(), 1);
    QCOMPARE(lost[0][0].toString(), QStringLiteral("中间层服务器已停止，连接已断开"));
    QCOMPARE(client.ping().error(), QStringLiteral("中间层服务器已停止，连接已断开"));
    QCOMPARE(client.lastErrorKind(), Kind::Dropped);
}

void tst_Channel::idleSessionIsClosedByTheServer()
{
    ServerSettings settings = testSettings();
    settings.idleTimeoutMs = 300; // shorter than the client's shortest keep-alive
    TestServer server(settings);
    ChannelClient client;
    client.setSettings(clientSettings(server.port()));
    QVERIFY(client.connectToServer());
    QSignalSpy lost(&client, &ChannelClient::connectionLost);
    QVERIFY(lost.wait(10000));
    QCOMPARE(lost[0][0].toString(), QStringLiteral("会话长时间空闲，中间层服务器已断开连接"));
    QVERIFY(!client.isConnected());
    // The session's own thread closes the connection; the network thread learns of its end
    // a moment later.
    QTRY_COMPARE(server.sessionCount(), 0);
}

void tst_Channel::keepAliveHoldsAnIdleSession()
{
    ServerSettings settings = testSettings();
    settings.idleTimeoutMs = 3500; // the client pings every second
    TestServer server(settings);
    ChannelClient client;
    client.setSettings(clientSettings(server.port()));
    QVERIFY(client.connectToServer());
    QSignalSpy lost(&client, &ChannelClient::connectionLost);
    // Twice the idle time-out, with only the event loop running.
    QVERIFY(!lost.wait(7000));
    QVERIFY(client.isConnected());
    QVERIFY(client.ping());
}

void tst_Channel::requestsHoldASessionAndItsIdleTimeRunsFromTheLast()
{
    ServerSettings settings = testSettings();
    settings.idleTimeoutMs = 600; // shorter than the client's shortest keep-alive
    TestServer server(settings);
    ChannelClient client;
    client.setSettings(clientSettings(server.port()));
    QVERIFY(client.connectToServer());
    QSignalSpy lost(&client, &ChannelClient::connectionLost);
    // Requests more often than the time-out, for three times its length.
    QElapsedTimer held;
    held.start();
    QElapsedTimer sinceLast;
    while (held.elapsed() < 3 * settings.idleTimeoutMs) {
        QVERIFY2(client.ping(), qPrintable(client.lastError()));
        sinceLast.start();
        QTest::qWait(150);
    }
    QVERIFY(client.isConnected());
    QCOMPARE(lost.size(), 0);
    // Then none: cut off, no sooner than the time-out after the last request.
    QVERIFY(lost.wait(10000));
    QVERIFY2(sinceLast.elapsed() >= settings.idleTimeoutMs * 9 / 10,
             qPrintable(QString::number(sinceLast.elapsed())));
    QCOMPARE(lost[0][0].toString(), QStringLiteral("会话长时间空闲，中间层服务器已断开连接"));
}

void tst_Channel::signedInUserIsSeenByTheNetworkThread()
{
    TestServer server;
    ChannelClient client;
    client.setSettings(clientSettings(server.port()));
    QVERIFY(client.connectToServer());
    const auto users = [&server] {
        return server.call([&server] {
            QStringList list;
            for (const SessionInfo &info : server.server()->sessions())
                list << info.user;
            return list;
        });
    };
    QCOMPARE(users(), QStringList{QString()});
    // Known before the answer arrives, so no waiting here.
    QVERIFY(client.query(QStringLiteral("SELECT user U0001")));
    QCOMPARE(users(), QStringList{QStringLiteral("U0001")});
    QVERIFY(client.query(QStringLiteral("SELECT user U0002")));
    QCOMPARE(users(), QStringList{QStringLiteral("U0002")});
}

void tst_Channel::requestTimeOutDropsTheConnection()
{
    TestServer server;
    ChannelClient client;
    ClientSettings settings = clientSettings(server.port());
    settings.requestTimeoutMs = 300;
    client.setSettings(settings);
    QVERIFY(client.connectToServer());
    const auto result = client.query(QStringLiteral("SELECT block"));
    server.state().gate.release();
    QVERIFY(!result);
    QCOMPARE(client.lastErrorKind(), Kind::TimedOut);
    QVERIFY2(result.error().contains(QStringLiteral("没有应答")), qPrintable(errorText(result)));
    // A late answer can never be taken for the next request's: the connection is gone.
    QVERIFY(!client.isConnected());
    QTRY_COMPARE(server.sessionCount(), 0);
    QVERIFY(client.reconnect());
    QVERIFY(client.ping());
}

void tst_Channel::slowRequestDoesNotStallOtherSessions()
{
    TestServer server;
    std::expected<RowSet, QString> slow = std::unexpected(QStringLiteral("not run"));
    std::unique_ptr<QThread> first(QThread::create([&] {
        ChannelClient client;
        client.setSettings(clientSettings(server.port()));
        if (client.connectToServer())
            slow = client.query(QStringLiteral("SELECT block"));
    }));
    first->start();
    // The first session's handler is now stuck in its query.
    QVERIFY(server.state().blocked.tryAcquire(1, 10000));

    ChannelClient second;
    second.setSettings(clientSettings(server.port()));
    QVERIFY(second.connectToServer());
    QCOMPARE(second.query(QStringLiteral("SELECT rows 10")).value().rows.size(), 10);
    QCOMPARE(second.scalar(QStringLiteral("SELECT value ok")).value(),
             QVariant(QStringLiteral("ok")));

    server.state().gate.release();
    QVERIFY(first->wait(10000));
    QVERIFY2(slow, qPrintable(errorText(slow)));
    QCOMPARE(slow->rows.value(0).value(0), QVariant(true));
    QMutexLocker lock(&server.state().mutex);
    QCOMPARE(server.state().threads.size(), 2);
}

namespace {

enum class Forgery { None, WrongKey, OtherSessionsKey, OtherRequest, UnknownSession };

// A workstation whose "SELECT block" runs on a thread of its own; its cancel ticket once
// the server holds the request.
struct BlockedWorkstation
{
    explicit BlockedWorkstation(quint16 port)
    {
        thread.reset(QThread::create([this, port] {
            ChannelClient client;
            client.setSettings(clientSettings(port));
            if (client.connectToServer()) {
                this->client = &client;
                result = client.query(QStringLiteral("SELECT block"));
            }
            this->client = nullptr;
        }));
        thread->start();
    }
    std::optional<ChannelClient::CancelTicket> ticket()
    {
        std::optional<ChannelClient::CancelTicket> got;
        // Empty when the request never reached the server within the wait.
        (void)QTest::qWaitFor(
            [&] {
                if (ChannelClient *running = client.load())
                    got = running->cancelTicket();
                return got.has_value();
            },
            10000);
        return got;
    }

    std::atomic<ChannelClient *> client = nullptr;
    std::expected<RowSet, QString> result = std::unexpected(QStringLiteral("not run"));
    std::unique_ptr<QThread> thread;
};

} // namespace

Q_DECLARE_METATYPE(Forgery)

void tst_Channel::cancelStopsOnlyTheRequestItNames_data()
{
    QTest::addColumn<Forgery>("forgery");
    QTest::newRow("its session, key and request") << Forgery::None;
    QTest::newRow("a wrong key") << Forgery::WrongKey;
    QTest::newRow("another session's key") << Forgery::OtherSessionsKey;
    QTest::newRow("another request of the session") << Forgery::OtherRequest;
    QTest::newRow("a session that does not exist") << Forgery::UnknownSession;
}

void tst_Channel::cancelStopsOnlyTheRequestItNames()
{
    QFETCH(Forgery, forgery);
    TestServer server;
    BlockedWorkstation target(server.port());
    BlockedWorkstation other(server.port());
    QVERIFY(server.state().blocked.tryAcquire(2, 10000));
    std::optional<ChannelClient::CancelTicket> ticket = target.ticket();
    const std::optional<ChannelClient::CancelTicket> otherTicket = other.ticket();
    QVERIFY(ticket && otherTicket);
    QCOMPARE(ticket->key.size(), Tarvo::Channel::Protocol::CancelKeySize);
    QVERIFY(ticket->session != otherTicket->session && ticket->key != otherTicket->key);
    switch (forgery) {
    case Forgery::None:
        break;
    case Forgery::WrongKey:
        ticket->key[0] = char(ticket->key.at(0) ^ 1);
        break;
    case Forgery::OtherSessionsKey:
        ticket->key = otherTicket->key;
        break;
    case Forgery::OtherRequest:
        ticket->requestId += 1;
        break;
    case Forgery::UnknownSession:
        ticket->session = ticket->session + otherTicket->session + 100;
        break;
    }

    QElapsedTimer clock;
    clock.start();
    const auto sent = ChannelClient::sendCancel(*ticket);
    QVERIFY2(sent, qPrintable(errorText(sent)));
    QCOMPARE(*sent, forgery == Forgery::None);
    if (forgery == Forgery::None) {
        // The request fails at once with the server's word for it; the other one runs on.
        QVERIFY(target.thread->wait(5000));
        qInfo("cancel to the request's answer: %lld ms", clock.elapsed());
        QCOMPARE(errorText(target.result), QStringLiteral("请求已被工作站取消"));
        QVERIFY(!other.thread->isFinished());
        server.state().gate.release(1);
    } else {
        QTest::qWait(300);
        QVERIFY(!target.thread->isFinished() && !other.thread->isFinished());
        server.state().gate.release(2);
        QVERIFY(target.thread->wait(10000));
        QVERIFY2(target.result, qPrintable(errorText(target.result)));
    }
    QVERIFY(other.thread->wait(10000));
    QVERIFY2(other.result, qPrintable(errorText(other.result)));
}

void tst_Channel::sessionsBeyondTheLimitAreRefused_data()
{
    QTest::addColumn<int>("maxSessions");
    QTest::addColumn<int>("maxSessionsPerOrganisation");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("the server's") << 2 << 500 << QStringLiteral("中间层服务器繁忙，请稍后再试");
    QTest::newRow("the organisation's")
        << 256 << 2
        << QStringLiteral("中间层服务器上组织机构“华东分公司”同时登录的工作站过多，请稍后再试");
}

void tst_Channel::sessionsBeyondTheLimitAreRefused()
{
    QFETCH(int, maxSessions);
    QFETCH(int, maxSessionsPerOrganisation);
    QFETCH(QString, refusal);
    ServerSettings settings = testSettings();
    settings.maxSessions = maxSessions;
    settings.maxSessionsPerOrganisation = maxSessionsPerOrganisation;
    TestServer server(settings);
    ChannelClient first;
    ChannelClient second;
    ChannelClient third;
    for (ChannelClient *client : {&first, &second, &third})
        client->setSettings(clientSettings(server.port()));
    QVERIFY(first.connectToServer());
    QVERIFY(second.connectToServer());
    QCOMPARE(third.connectToServer().error(), refusal);
    QCOMPARE(third.lastErrorKind(), Kind::Dropped);
    QCOMPARE(server.sessionCount(), 2);
    // A place that frees is taken again.
    first.disconnectFromServer();
    QTRY_COMPARE(server.sessionCount(), 1);
    QVERIFY2(third.connectToServer(), qPrintable(third.lastError()));
    QVERIFY(second.ping());
    QVERIFY(third.ping());
}

void tst_Channel::cleanStopFinishesRequestsInFlight()
{
    TestServer server;
    std::atomic<bool> stopped = false;
    server.call([&] {
        QObject::connect(
            server.server(), &ChannelServer::stopped, server.server(), [&] { stopped = true; });
    });
    std::expected<RowSet, QString> inFlight = std::unexpected(QStringLiteral("not run"));
    std::expected<void, QString> afterStop;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        ChannelClient client;
        client.setSettings(clientSettings(server.port()));
        if (!client.connectToServer())
            return;
        inFlight = client.query(QStringLiteral("SELECT block"));
        afterStop = client.ping();
    }));
    worker->start();
    QVERIFY(server.state().blocked.tryAcquire(1, 10000));

    server.call([&] { server.server()->stop(); });
    // No one new gets in while the stop is under way.
    ChannelClient late;
    late.setSettings(clientSettings(server.port()));
    QVERIFY(!late.connectToServer());
    QCOMPARE(late.lastErrorKind(), Kind::Unreachable);
    QVERIFY(!stopped);

    server.state().gate.release();
    QVERIFY(worker->wait(10000));
    QVERIFY2(inFlight, qPrintable(errorText(inFlight)));
    QCOMPARE(inFlight->rows.size(), 1);
    QCOMPARE(afterStop.error(), QStringLiteral("中间层服务器已停止，连接已断开"));
    QTRY_VERIFY(stopped);
    QCOMPARE(server.sessionCount(), 0);
}

void tst_Channel::tls_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("withCa");
    QTest::addColumn<int>("kind");
    QTest::newRow("trusted, name matches") << "localhost" << true << int(Kind::None);
    QTest::newRow("trusted, wrong host name") << "127.0.0.1" << true << int(Kind::TlsFailed);
    QTest::newRow("not trusted") << "localhost" << false << int(Kind::TlsFailed);
}

void tst_Channel::tls()
{
    QFETCH(QString, host);
    QFETCH(bool, withCa);
    QFETCH(int, kind);
    QVERIFY(QSslSocket::supportsSsl());
    ServerSettings settings = testSettings();
    const auto tls = ServerSettings::loadTls(m_certificate, m_key);
    QVERIFY2(tls, qPrintable(errorText(tls)));
    settings.tls = *tls;
    TestServer server(settings);
    ChannelClient client;
    ClientSettings clientSide = clientSettings(server.port());
    clientSide.host = host;
    clientSide.tls = true;
    clientSide.caFile = withCa ? m_certificate : QString();
    client.setSettings(clientSide);
    const auto result = client.connectToServer();
    QCOMPARE(int(client.lastErrorKind()), kind);
    if (kind == int(Kind::None)) {
        QVERIFY(client.isConnected());
        QCOMPARE(client.query(QStringLiteral("SELECT rows 2000")).value().rows.size(), 2000);
    } else {
        QVERIFY2(result.error().contains(QStringLiteral("证书未通过验证")),
                 qPrintable(errorText(result)));
        QCOMPARE(server.sessionCount(), 0);
    }
    // A workstation without TLS gets no session on a TLS server.
    ClientSettings plain = clientSettings(server.port());
    plain.signOnTimeoutMs = 2000;
    ChannelClient plainClient;
    plainClient.setSettings(plain);
    QVERIFY(!plainClient.connectToServer());
}

void tst_Channel::noticesReachTheirListener()
{
    TestServer server;
    ChannelClient client;
    client.setSettings(clientSettings(server.port()));
    QVERIFY(client.connectToServer());
    QVERIFY(client.selectAccountSet(7));
    QVERIFY(client.query(QStringLiteral("SELECT user 0001")));
    QCOMPARE(client.noticeToken().size(), 32);

    NoticeListener listener;
    QSignalSpy listening(&listener, &NoticeListener::listening);
    QSignalSpy received(&listener, &NoticeListener::noticeReceived);
    QSignalSpy stopped(&listener, &NoticeListener::stopped);
    listener.start(listenerSettings(server.noticePort(), client.clientId(), client.noticeToken()));
    QVERIFY(listening.wait(5000));
    QTRY_COMPARE(server.call([&] { return server.notices()->listenerCount(); }), 1);

    const auto push = [&](int accountSet, const QString &user, const BillNotice &notice) {
        return server.call([&] { return server.notices()->pushNotice(accountSet, user, notice); });
    };
    QCOMPARE(push(7, QStringLiteral("0002"), {1, 1, QStringLiteral("other user")}), 0);
    QCOMPARE(push(9, QStringLiteral("0001"), {1, 1, QStringLiteral("other account set")}), 0);
    QCOMPARE(push(7, QStringLiteral("0001"), {2001, 88, QStringLiteral("XSDD-0001")}), 1);
    // Posted by a workstation, delivered through the handler.
    QVERIFY(client.postNotice({2002, 89, QStringLiteral("采购-02")}, QStringLiteral("0001")));
    QTRY_COMPARE(received.size(), 2);
    QCOMPARE(received[0][0].value<BillNotice>(),
             (BillNotice{2001, 88, QStringLiteral("XSDD-0001")}));
    QCOMPARE(received[1][0].value<BillNotice>(), (BillNotice{2002, 89, QStringLiteral("采购-02")}));

    using Listener = NoticeServer::Listener;
    const auto listeners = [&] {
        return server.call([&] { return server.notices()->listeners(); });
    };
    QCOMPARE(listeners(), QList<Listener>{(Listener{7, QStringLiteral("0001")})});

    // The listener follows the account set its session has selected now.
    QVERIFY(client.selectAccountSet(9));
    QCOMPARE(push(7, QStringLiteral("0001"), {1, 1, QStringLiteral("old account set")}), 0);
    QCOMPARE(push(9, QStringLiteral("0001"), {1, 1, QStringLiteral("new account set")}), 1);
    QCOMPARE(listeners(), QList<Listener>{(Listener{9, QStringLiteral("0001")})});

    // It ends with the last session of its workstation.
    client.disconnectFromServer();
    QVERIFY(stopped.wait(5000));
    QVERIFY(stopped[0][0].toString().contains(QStringLiteral("session has ended")));
    QVERIFY(!listener.isActive());
}

void tst_Channel::noticeListenerNeedsALiveSession()
{
    TestServer server;
    NoticeListener listener;
    QSignalSpy stopped(&listener, &NoticeListener::stopped);
    QSignalSpy listening(&listener, &NoticeListener::listening);
    listener.start(
        listenerSettings(server.noticePort(), QByteArray(16, '\x5a'), QByteArray(32, 'T')));
    QVERIFY(stopped.wait(5000));
    QVERIFY2(stopped[0][0].toString().contains(QStringLiteral("no signed-on session")),
             qPrintable(stopped[0][0].toString()));
    QCOMPARE(listening.size(), 0);
    QCOMPARE(server.call([&] { return server.notices()->listenerCount(); }), 0);

    // A session that signed on and off again does not count either.
    ChannelClient client;
    client.setSettings(clientSettings(server.port()));
    QVERIFY(client.connectToServer());
    QVERIFY(client.selectAccountSet(7));
    QVERIFY(client.query(QStringLiteral("SELECT user 0001")));
    const QByteArray oldToken = client.noticeToken();
    client.disconnectFromServer();
    QTRY_COMPARE(server.sessionCount(), 0);
    listener.start(listenerSettings(server.noticePort(), client.clientId(), oldToken));
    QVERIFY(stopped.wait(5000));
    QCOMPARE(listening.size(), 0);

    // A live session's identifier is not enough: without its token, or before a user has
    // signed in on it, no listener is taken.
    QVERIFY(client.connectToServer());
    QVERIFY(client.selectAccountSet(7));
    listener.start(listenerSettings(server.noticePort(), client.clientId(), client.noticeToken()));
    QVERIFY(stopped.wait(5000));
    QVERIFY(client.query(QStringLiteral("SELECT user 0001")));
    QByteArray guessed = client.noticeToken();
    guessed[31] = char(guessed[31] ^ 1);
    listener.start(listenerSettings(server.noticePort(), client.clientId(), guessed));
    QVERIFY(stopped.wait(5000));
    QCOMPARE(listening.size(), 0);
    listener.start(listenerSettings(server.noticePort(), client.clientId(), client.noticeToken()));
    QVERIFY(listening.wait(5000));
}

QTEST_GUILESS_MAIN(tst_Channel)
#include "tst_channel.moc"
