// Bad input against the real server: malformed and oversized frames, frames out of turn, a peer
// that vanishes anywhere in any message. Each bad frame gets an error frame and the server closes
// the connection; a workstation signed on before the bad peer came is served all along, and a new
// one is served after it.
#include "ChannelClient.h"
#include "FrameCodec.h"
#include "Protocol.h"
#include "RawPeer.h"
#include "ScramClient.h"
#include "TestServer.h"

#include <QCborArray>
#include <QTcpSocket>
#include <QTest>
#include <QtEndian>

using namespace Tarvo::Channel;
using namespace ChannelTest;
using namespace RawChannel;

namespace {

// The last words of a server that closes on a bad frame.
QString errorCodeAndClose(RawPeer &peer, bool *closed)
{
    const auto answer = peer.read();
    *closed = peer.closedByServer();
    if (!answer || answer->value(QStringLiteral("type")).toString() != QLatin1StringView("error")
        || answer->contains(QStringLiteral("id")))
        return QStringLiteral("(no error frame)");
    return answer->value(QStringLiteral("code")).toString();
}

bool workstationIsServed(TestServer &server)
{
    ChannelClient client;
    client.setSettings(clientSettings(server.port()));
    return client.connectToServer() && client.query(QStringLiteral("SELECT rows 3")).has_value()
           && client.ping();
}

constexpr qint64 SignedOnLimit = 64 * 1024;

} // namespace

class tst_ChannelBadInput : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void badFrame_data();
    void badFrame();
    void frameAtTheLimitIsTaken();
    void truncatedFrameThenGone();
    void replayedProofIsRefused();
    void signOnTimeout();
    void peerThatTakesNoAnswerIsHeldBack();
    void peerVanishesAnywhere();
    void peerVanishesWhileItsRequestRuns();
    void noticePortBadInput_data();
    void noticePortBadInput();

private:
    // Sessions of the server that are not the bad peers': the bystander's.
    qsizetype othersSessions() const { return m_bystanderServer == m_server.get() ? 1 : 0; }

    std::unique_ptr<TestServer> m_server;
    // Signed on before each test's bad peer; must still be served when the test ends (unless the
    // test replaced the server).
    std::unique_ptr<ChannelClient> m_bystander;
    TestServer *m_bystanderServer = nullptr;
};

void tst_ChannelBadInput::init()
{
    ServerSettings settings = testSettings();
    settings.maxFrameSize = SignedOnLimit;
    m_server = std::make_unique<TestServer>(settings);
    QVERIFY(m_server->isListening());
    m_bystander = std::make_unique<ChannelClient>();
    m_bystander->setSettings(clientSettings(m_server->port()));
    QVERIFY2(m_bystander->connectToServer(), qPrintable(m_bystander->lastError()));
    // Served before the bad peer comes (which also makes its session's handler).
    QVERIFY2(m_bystander->query(QStringLiteral("SELECT rows 1")), qPrintable(m_bystander->lastError()));
    m_bystanderServer = m_server.get();
}

void tst_ChannelBadInput::cleanup()
{
    // Whatever happened, the server still serves the workstation that was there before, and a
    // new one, and holds nothing of the bad peers.
    if (m_server && m_bystanderServer == m_server.get()) {
        QVERIFY2(m_bystander->isConnected(), qPrintable(m_bystander->lastError()));
        const auto rows = m_bystander->query(QStringLiteral("SELECT rows 3"));
        QVERIFY2(rows, qPrintable(m_bystander->lastError()));
        QCOMPARE(rows->rows.size(), 3);
    }
    m_bystander.reset();
    m_bystanderServer = nullptr;
    if (m_server) {
        QVERIFY(workstationIsServed(*m_server));
        QTRY_COMPARE(m_server->sessionCount(), 0);
    }
    m_server.reset();
}

void tst_ChannelBadInput::badFrame_data()
{
    QTest::addColumn<bool>("signedOn");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("code");

    const QByteArray goodMap
        = encodeFrame(message(QStringLiteral("ping"), {{QStringLiteral("id"), 1}})).mid(4);
    const auto rows
        = [&](bool signedOn, const char *name, const QByteArray &bytes, const char *code) {
              QTest::newRow(QStringLiteral("%1: %2")
                                .arg(signedOn ? QStringLiteral("signed on")
                                              : QStringLiteral("before sign-on"),
                                     QString::fromUtf8(name))
                                .toUtf8())
                  << signedOn << bytes << QString::fromLatin1(code);
          };
    for (const bool signedOn : {false, true}) {
        rows(signedOn, "not CBOR", rawFrame("\xff\xfe\xfd"), "malformed");
        rows(signedOn, "truncated CBOR", rawFrame(goodMap.left(goodMap.size() - 1)), "malformed");
        rows(
            signedOn, "not a map", rawFrame(QCborValue(QCborArray{1, 2, 3}).toCbor()), "malformed");
        rows(signedOn, "trailing byte", rawFrame(goodMap + QByteArray(1, '\0')), "malformed");
        rows(signedOn, "empty payload", header(0), "malformed");
        rows(signedOn, "missing type", encodeFrame({{QStringLiteral("id"), 1}}), "malformed");
        rows(signedOn, "unknown type", encodeFrame(message(QStringLiteral("hello"))), "malformed");
        rows(signedOn,
             "a server's message",
             encodeFrame(
                 message(QStringLiteral("challenge"),
                         {{QStringLiteral("serverFirst"), QStringLiteral("r=x,s=eA==,i=4096")}})),
             "malformed");
        rows(signedOn, "huge length", header(0xffffffffu), "frame-too-large");
        rows(signedOn,
             "sign-on twice or proof first",
             encodeFrame(
                 message(QStringLiteral("proof"),
                         {{QStringLiteral("clientFinal"), QStringLiteral("c=biws,r=x,p=AAAA")}})),
             "out-of-state");
    }
    rows(false,
         "length one over the sign-on limit",
         header(quint32(Protocol::SignOnFrameLimit + 1)),
         "frame-too-large");
    rows(false,
         "a request before sign-on",
         encodeFrame(message(QStringLiteral("ping"), {{QStringLiteral("id"), 1}})),
         "out-of-state");
    rows(false,
         "unknown field",
         encodeFrame([] {
             QCborMap m = signOnMessage(QStringLiteral("n,,n=HQ,r=abc"));
             m.insert(QStringLiteral("pass"), QStringLiteral("hq-pass"));
             return m;
         }()),
         "malformed");
    rows(false,
         "missing field",
         encodeFrame([] {
             QCborMap m = signOnMessage(QStringLiteral("n,,n=HQ,r=abc"));
             m.remove(QStringLiteral("clientId"));
             return m;
         }()),
         "malformed");
    rows(false,
         "client id as text",
         encodeFrame([] {
             QCborMap m = signOnMessage(QStringLiteral("n,,n=HQ,r=abc"));
             m.insert(QStringLiteral("clientId"), QString(16, QLatin1Char('x')));
             return m;
         }()),
         "malformed");
    rows(false,
         "other protocol version",
         encodeFrame(signOnMessage(QStringLiteral("n,,n=HQ,r=abc"), Protocol::Version + 1)),
         "unsupported-version");
    rows(false,
         "client-first with channel binding",
         encodeFrame(signOnMessage(QStringLiteral("p=tls-unique,,n=HQ,r=abc"))),
         "malformed");
    rows(true,
         "length one over the signed-on limit",
         header(quint32(SignedOnLimit + 1)),
         "frame-too-large");
    rows(true,
         "sign-on again",
         encodeFrame(signOnMessage(QStringLiteral("n,,n=HQ,r=abc"))),
         "out-of-state");
    // A cancel comes only as the first frame of a connection of its own.
    const QCborMap cancel = message(QStringLiteral("cancel"),
                                    {{QStringLiteral("session"), 1},
                                     {QStringLiteral("key"), QByteArray(Protocol::CancelKeySize, 'k')},
                                     {QStringLiteral("id"), 1}});
    rows(true, "cancel on a signed-on connection", encodeFrame(cancel), "out-of-state");
    rows(false,
         "cancel with a short key",
         encodeFrame([&cancel] {
             QCborMap m = cancel;
             m.insert(QStringLiteral("key"), QByteArray(16, 'k'));
             return m;
         }()),
         "malformed");
    rows(false,
         "cancel without a request",
         encodeFrame([&cancel] {
             QCborMap m = cancel;
             m.remove(QStringLiteral("id"));
             return m;
         }()),
         "malformed");
    rows(true,
         "unknown field in a request",
         encodeFrame(message(QStringLiteral("ping"),
                             {{QStringLiteral("id"), 1}, {QStringLiteral("x"), 1}})),
         "malformed");
    rows(true,
         "negative id",
         encodeFrame(message(QStringLiteral("ping"), {{QStringLiteral("id"), -1}})),
         "malformed");
    rows(true,
         "request without id",
         encodeFrame(message(QStringLiteral("server-time"))),
         "malformed");
    rows(true,
         "account set beyond 32 bits",
         encodeFrame(
             message(QStringLiteral("select-account-set"),
                     {{QStringLiteral("id"), 1}, {QStringLiteral("accountSet"), qint64(1) << 40}})),
         "malformed");
    rows(true,
         "a listener's hello",
         encodeFrame(message(QStringLiteral("listen"),
                             {{QStringLiteral("clientId"), QByteArray(16, 'x')},
                              {QStringLiteral("token"), QByteArray(32, 't')}})),
         "malformed");
}

void tst_ChannelBadInput::badFrame()
{
    QFETCH(bool, signedOn);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, code);
    RawPeer peer(m_server->port());
    QVERIFY(peer.isConnected());
    if (signedOn) {
        QVERIFY(peer.signOn(Organisation, Pass));
        // The session works up to the bad frame.
        peer.send(message(QStringLiteral("ping"), {{QStringLiteral("id"), 7}}));
        QCOMPARE(peer.read().value_or(QCborMap()).value(QStringLiteral("type")).toString(),
                 QStringLiteral("pong"));
    }
    peer.send(bytes);
    bool closed = false;
    QCOMPARE(errorCodeAndClose(peer, &closed), code);
    QVERIFY(closed);
}

void tst_ChannelBadInput::frameAtTheLimitIsTaken()
{
    // Before sign-on: a sign-on of exactly the limit, its nonce padded out.
    RawPeer peer(m_server->port());
    const QCborMap base = signOnMessage(QStringLiteral("n,,n=HQ,r="));
    const qint64 room = Protocol::SignOnFrameLimit - base.toCborValue().toCbor().size()
                        - 2; // text header grows by 2
    const QByteArray frame = encodeFrame(
        signOnMessage(QStringLiteral("n,,n=HQ,r=") + QString(room, QLatin1Char('n'))));
    QCOMPARE(frame.size() - 4, Protocol::SignOnFrameLimit);
    peer.send(frame);
    QCOMPARE(peer.read().value_or(QCborMap()).value(QStringLiteral("type")).toString(),
             QStringLiteral("challenge"));

    // Signed on: a request of exactly the signed-on limit.
    RawPeer signedOn(m_server->port());
    QVERIFY(signedOn.signOn(Organisation, Pass));
    const QCborMap request = message(
        QStringLiteral("scalar"),
        {{QStringLiteral("id"), 5}, {QStringLiteral("sql"), QStringLiteral("SELECT value ")}});
    const qint64 pad
        = SignedOnLimit - request.toCborValue().toCbor().size() - 2; // text header grows by 2
    const QByteArray big = encodeFrame(
        message(QStringLiteral("scalar"),
                {{QStringLiteral("id"), 5},
                 {QStringLiteral("sql"),
                  QStringLiteral("SELECT value ") + QString(pad, QLatin1Char('v'))}}));
    QCOMPARE(big.size() - 4, SignedOnLimit);
    signedOn.send(big);
    const auto answer = signedOn.read();
    QVERIFY(answer);
    QCOMPARE(answer->value(QStringLiteral("type")).toString(), QStringLiteral("value"));
    QCOMPARE(answer->value(QStringLiteral("value")).toString().size(), pad);
}

void tst_ChannelBadInput::truncatedFrameThenGone()
{
    for (const bool signedOn : {false, true}) {
        RawPeer peer(m_server->port());
        if (signedOn)
            QVERIFY(peer.signOn(Organisation, Pass));
        peer.send(header(100) + QByteArray(50, 'x'));
        peer.abort();
    }
    QTRY_COMPARE(m_server->sessionCount(), othersSessions());
}

void tst_ChannelBadInput::replayedProofIsRefused()
{
    RawPeer first(m_server->port());
    QVERIFY(first.signOn(Organisation, Pass));
    // Someone who overheard the first sign-on sends its proof on a connection of their own.
    RawPeer replay(m_server->port());
    replay.send(signOnMessage(ScramClient(Organisation, QString()).clientFirst()));
    QCOMPARE(replay.read().value_or(QCborMap()).value(QStringLiteral("type")).toString(),
             QStringLiteral("challenge"));
    replay.send(message(QStringLiteral("proof"), {{QStringLiteral("clientFinal"), first.proof()}}));
    bool closed = false;
    QCOMPARE(errorCodeAndClose(replay, &closed), QStringLiteral("sign-on-refused"));
    QVERIFY(closed);
}

void tst_ChannelBadInput::signOnTimeout()
{
    ServerSettings settings = testSettings();
    settings.signOnTimeoutMs = 300;
    m_server = std::make_unique<TestServer>(settings);
    RawPeer silent(m_server->port());
    bool closed = false;
    QCOMPARE(errorCodeAndClose(silent, &closed), QStringLiteral("sign-on-timeout"));
    QVERIFY(closed);
    // Half-way through the exchange counts the same.
    RawPeer halfWay(m_server->port());
    halfWay.send(signOnMessage(ScramClient(Organisation, Pass).clientFirst()));
    QCOMPARE(halfWay.read().value_or(QCborMap()).value(QStringLiteral("type")).toString(),
             QStringLiteral("challenge"));
    QCOMPARE(errorCodeAndClose(halfWay, &closed), QStringLiteral("sign-on-timeout"));
    QVERIFY(closed);
}

// A peer that sends request after request and takes no answer: the server stops reading its
// requests once the answers it has not taken pass the limit (TCP then slows the peer down),
// and loses none of them when the peer does read.
void tst_ChannelBadInput::peerThatTakesNoAnswerIsHeldBack()
{
    RawPeer peer(m_server->port());
    peer.readOnlyWhenAsked();
    QVERIFY(peer.signOn(Organisation, Pass));
    const int callsBefore = m_server->call([this] {
        QMutexLocker lock(&m_server->state().mutex);
        return m_server->state().calls;
    });
    constexpr int Requests = 1000;
    constexpr int Width = 30000; // 30 MB of answers: more than the sockets' buffers hold
    QByteArray burst;
    for (int id = 1; id <= Requests; ++id) {
        burst += encodeFrame(
            message(QStringLiteral("scalar"),
                    {{QStringLiteral("id"), id},
                     {QStringLiteral("sql"), QStringLiteral("SELECT wide %1").arg(Width)}}));
    }
    peer.send(burst);
    // The server runs requests until it is held back, then runs none.
    const auto calls = [this, callsBefore] {
        QMutexLocker lock(&m_server->state().mutex);
        return m_server->state().calls - callsBefore;
    };
    int ran = -1;
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired() && calls() != ran) {
        ran = calls();
        QTest::qWait(1000);
    }
    QVERIFY2(ran > 0 && ran < Requests / 2, qPrintable(QString::number(ran)));
    // Taking the answers lets the rest run; every one arrives, in order.
    for (int id = 1; id <= Requests; ++id) {
        const auto answer = peer.read();
        QVERIFY2(answer, qPrintable(QString::number(id)));
        QCOMPARE(answer->value(QStringLiteral("type")).toString(), QStringLiteral("value"));
        QCOMPARE(answer->value(QStringLiteral("id")).toInteger(), id);
        QCOMPARE(answer->value(QStringLiteral("value")).toString().size(), Width);
    }
}

void tst_ChannelBadInput::peerVanishesAnywhere()
{
    // A whole conversation, cut off inside (or right before) each of its messages.
    const int steps = 12;
    for (int step = 0; step < steps; ++step) {
        for (const double at : {0.0, 0.1, 0.3, 0.5, 0.9, 1.0}) {
            RawPeer peer(m_server->port());
            QVERIFY(peer.isConnected());
            ScramClient scram(Organisation, Pass);
            qint64 cursor = 0;
            QString proof;
            bool cut = false;
            for (int k = 0; k <= step && !cut; ++k) {
                QCborMap next;
                switch (k) {
                case 0:
                    next = signOnMessage(scram.clientFirst());
                    break;
                case 1:
                    next = message(QStringLiteral("proof"),
                                   {{QStringLiteral("clientFinal"), QString()}});
                    break;
                case 2:
                    next
                        = message(QStringLiteral("list-account-sets"), {{QStringLiteral("id"), k}});
                    break;
                case 3:
                    next = message(QStringLiteral("select-account-set"),
                                   {{QStringLiteral("id"), k}, {QStringLiteral("accountSet"), 7}});
                    break;
                case 4:
                    next = message(QStringLiteral("open-cursor"),
                                   {{QStringLiteral("id"), k},
                                    {QStringLiteral("sql"), QStringLiteral("SELECT rows 100")},
                                    {QStringLiteral("pageRows"), 10}});
                    break;
                case 5:
                    next = message(QStringLiteral("fetch"),
                                   {{QStringLiteral("id"), k},
                                    {QStringLiteral("cursor"), cursor},
                                    {QStringLiteral("pageRows"), 10}});
                    break;
                case 6:
                    next = message(QStringLiteral("close-cursor"),
                                   {{QStringLiteral("id"), k}, {QStringLiteral("cursor"), cursor}});
                    break;
                case 7:
                    next = message(QStringLiteral("scalar"),
                                   {{QStringLiteral("id"), k},
                                    {QStringLiteral("sql"), QStringLiteral("SELECT value 1")}});
                    break;
                case 8:
                    next = message(
                        QStringLiteral("execute"),
                        {{QStringLiteral("id"), k},
                         {QStringLiteral("batches"), QCborArray{QStringLiteral("INSERT")}},
                         {QStringLiteral("transaction"), true}});
                    break;
                case 9:
                    next = message(QStringLiteral("server-time"), {{QStringLiteral("id"), k}});
                    break;
                case 10:
                    next = message(QStringLiteral("post-notice"),
                                   {{QStringLiteral("id"), k},
                                    {QStringLiteral("tranType"), 1},
                                    {QStringLiteral("interId"), 2},
                                    {QStringLiteral("billNo"), QStringLiteral("N")},
                                    {QStringLiteral("user"), QStringLiteral("0001")}});
                    break;
                default:
                    next = message(QStringLiteral("ping"), {{QStringLiteral("id"), k}});
                    break;
                }
                if (k == 1) // the proof answers this connection's own challenge, read at step 0
                    next.insert(QStringLiteral("clientFinal"), proof);
                const QByteArray frame = encodeFrame(next);
                if (k == step) {
                    peer.send(frame.left(qsizetype(frame.size() * at) - (at == 1.0 ? 1 : 0)));
                    peer.abort();
                    cut = true;
                    break;
                }
                peer.send(frame);
                const auto answer = peer.read();
                QVERIFY2(answer, qPrintable(QStringLiteral("no answer at step %1").arg(k)));
                QVERIFY2(answer->value(QStringLiteral("type")).toString()
                             != QLatin1StringView("error"),
                         qPrintable(answer->value(QStringLiteral("reason")).toString()));
                if (k == 0) {
                    const auto final = scram.clientFinal(
                        answer->value(QStringLiteral("serverFirst")).toString());
                    QVERIFY(final);
                    proof = *final;
                }
                if (k == 4)
                    cursor = answer->value(QStringLiteral("cursor")).toInteger();
            }
        }
    }
    QTRY_COMPARE(m_server->sessionCount(), othersSessions());
    QTRY_COMPARE(([this] {
                     QMutexLocker lock(&m_server->state().mutex);
                     return qsizetype(m_server->state().handlersAlive);
                 }()),
                 othersSessions());
}

void tst_ChannelBadInput::peerVanishesWhileItsRequestRuns()
{
    RawPeer peer(m_server->port());
    QVERIFY(peer.signOn(Organisation, Pass));
    peer.send(message(QStringLiteral("open-cursor"),
                      {{QStringLiteral("id"), 1},
                       {QStringLiteral("sql"), QStringLiteral("SELECT block")},
                       {QStringLiteral("pageRows"), 10}}));
    QVERIFY(m_server->state().blocked.tryAcquire(1, 10000));
    peer.abort();
    QTRY_COMPARE(m_server->sessionCount(), othersSessions());
    // The handler is still busy; its answer has nowhere to go, and it is let go afterwards.
    QVERIFY(workstationIsServed(*m_server));
    m_server->state().gate.release();
    QTRY_COMPARE(([this] {
                     QMutexLocker lock(&m_server->state().mutex);
                     return qsizetype(m_server->state().handlersAlive);
                 }()),
                 othersSessions());
}

void tst_ChannelBadInput::noticePortBadInput_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("code");
    const auto listen = [](const QByteArray &id, const QCborValue &token) {
        return encodeFrame(
            message(QStringLiteral("listen"),
                    {{QStringLiteral("clientId"), id}, {QStringLiteral("token"), token}}));
    };
    const QByteArray token(Protocol::NoticeTokenSize, 't');
    QTest::newRow("not CBOR") << rawFrame("\xff") << "malformed";
    QTest::newRow("over the limit")
        << header(quint32(Protocol::SignOnFrameLimit + 1)) << "frame-too-large";
    QTest::newRow("client id of 15 bytes") << listen(QByteArray(15, 'x'), token) << "malformed";
    QTest::newRow("token as text")
        << listen(QByteArray(16, 'x'), QStringLiteral("0001")) << "malformed";
    QTest::newRow("token of 16 bytes")
        << listen(QByteArray(16, 'x'), QByteArray(16, 't')) << "malformed";
    QTest::newRow("a user number besides")
        << encodeFrame(message(QStringLiteral("listen"),
                               {{QStringLiteral("clientId"), QByteArray(16, 'x')},
                                {QStringLiteral("token"), token},
                                {QStringLiteral("user"), QStringLiteral("0002")}}))
        << "malformed";
    QTest::newRow("a channel message")
        << encodeFrame(message(QStringLiteral("ping"), {{QStringLiteral("id"), 1}})) << "malformed";
    QTest::newRow("made-up client id") << listen(QByteArray(16, 'x'), token) << "unknown-client";
    QTest::newRow("nothing in time") << QByteArray() << "sign-on-timeout";
}

void tst_ChannelBadInput::noticePortBadInput()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, code);
    ServerSettings settings = testSettings();
    settings.signOnTimeoutMs = 500;
    m_server = std::make_unique<TestServer>(settings);
    RawPeer peer(m_server->noticePort());
    QVERIFY(peer.isConnected());
    if (!bytes.isEmpty())
        peer.send(bytes);
    bool closed = false;
    QCOMPARE(errorCodeAndClose(peer, &closed), code);
    QVERIFY(closed);
}

QTEST_GUILESS_MAIN(tst_ChannelBadInput)
#include "tst_channelbadinput.moc"
