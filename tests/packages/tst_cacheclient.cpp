// The cache package as the shell meets it: its service, its notifier and its listener. The
// listener talks to a recording stand-in of the notice port (to see the bytes on the wire) and
// to the real channel and notice servers of the application server framework.
#include "Installation.h"
#include "RecordingDBAccess.h"

#include "CacheService.h"
#include "ChannelClient.h"
#include "FrameCodec.h"
#include "Protocol.h"
#include "TestServer.h"

#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using Tarvo::Channel::BillNotice;
using Tarvo::Channel::encodeFrame;
using Tarvo::Channel::FrameDecoder;
using Tarvo::Channel::FrameLimits;

namespace {

QCborMap bill(const BillNotice &notice)
{
    return {{QStringLiteral("type"), QStringLiteral("bill")},
            {QStringLiteral("tranType"), notice.tranType},
            {QStringLiteral("interId"), notice.interId},
            {QStringLiteral("billNo"), notice.billNo}};
}

const QByteArray Listening = encodeFrame({{QStringLiteral("type"), QStringLiteral("listening")}});

} // namespace

class tst_CacheClient : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void serviceOffersBothInterfaces();
    void stopWithoutStartIsHarmless();
    void noticesArriveInOrder();
    void malformedStreamStopsListener();
    void stopDisconnects();
    void listenerComesBackWithBackOff();
    void frameCodec_data();
    void frameCodec();
    void noticesFromTheApplicationServer();

private:
    ICacheListener *listener() const
    {
        return qobject_cast<ICacheListener *>(m_service->GetObject());
    }
    IBillNotifier *notifier() const
    {
        return qobject_cast<IBillNotifier *>(m_service->GetObject());
    }
    // Starts the listener against `server` and returns the accepted connection, its "listen"
    // frame read and answered.
    QTcpSocket *startAndAccept(QTcpServer &server);

    std::unique_ptr<Installation> m_installation;
    std::shared_ptr<ICacheService> m_service;
    std::shared_ptr<RecordingDBAccess> m_access;
    QCborMap m_hello;
};

void tst_CacheClient::init()
{
    m_installation = std::make_unique<Installation>();
    // What the login leaves behind before it starts the listener: a channel signed on, its
    // session's notice token at hand.
    m_access = std::make_shared<RecordingDBAccess>();
    m_access->channel = {QStringLiteral("127.0.0.1"), QByteArray(16, '\x2a'), QByteArray(32, 'A')};
    Global().SetDBAccess(m_access);
    Global().Load(Global().GetAppPath() + QStringLiteral("ZQCache.BPL"));
    m_service = Global().GetCacheService();
    QVERIFY(m_service);
}

void tst_CacheClient::cleanup()
{
    m_service.reset();
    Global().SetDBAccess(nullptr);
    m_access.reset();
    m_installation.reset();
}

QTcpSocket *tst_CacheClient::startAndAccept(QTcpServer &server)
{
    if (!server.listen(QHostAddress::LocalHost))
        return nullptr;
    listener()->SetClientID(QByteArray(16, '\x2a'));
    listener()->SetHost(QStringLiteral("127.0.0.1"));
    listener()->SetPort(server.serverPort());
    listener()->Start();
    if (!server.waitForNewConnection(5000))
        return nullptr;
    QTcpSocket *peer = server.nextPendingConnection();
    FrameDecoder decoder(FrameLimits{Tarvo::Channel::Protocol::SignOnFrameLimit});
    QCborMap hello;
    for (int i = 0; i < 100 && decoder.next(hello) != FrameDecoder::Result::Message; ++i) {
        QTest::qWait(20);
        decoder.append(peer->readAll());
    }
    m_hello = hello;
    peer->write(Listening);
    return peer;
}

void tst_CacheClient::serviceOffersBothInterfaces()
{
    QVERIFY(notifier());
    QVERIFY(listener());
}

void tst_CacheClient::stopWithoutStartIsHarmless()
{
    int notices = 0;
    notifier()->SetOnBillNotify([&](void *, int, int, const QString &) { ++notices; });
    listener()->Stop();
    listener()->Stop();
    // A start without a host connects nowhere, even with a port to go to.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    listener()->SetClientID(QByteArray(16, '\x2a'));
    listener()->SetPort(server.serverPort());
    listener()->Start();
    listener()->Stop();

    QTest::qWait(200);
    QVERIFY(!server.hasPendingConnections());
    server.close();

    // The listener is whole afterwards: given a host it connects once and delivers.
    QTcpServer other;
    QTcpSocket *peer = startAndAccept(other);
    QVERIFY(peer);
    QVERIFY(!other.hasPendingConnections());
    peer->write(encodeFrame(bill({2001, 7, QStringLiteral("XSDD-0007")})));
    QTRY_COMPARE(notices, 1);
}

void tst_CacheClient::noticesArriveInOrder()
{
    QList<BillNotice> seen;
    notifier()->SetOnBillNotify([&](void *, int tranType, int interId, const QString &billNo) {
        seen.append({tranType, interId, billNo});
    });
    QTcpServer server;
    QTcpSocket *peer = startAndAccept(server);
    QVERIFY(peer);

    // The hello names the client and its channel session's notice token, never a user.
    QCOMPARE(m_hello.value(QStringLiteral("type")).toString(), QStringLiteral("listen"));
    QCOMPARE(m_hello.value(QStringLiteral("clientId")).toByteArray(), QByteArray(16, '\x2a'));
    QCOMPARE(m_hello.value(QStringLiteral("token")).toByteArray(), QByteArray(32, 'A'));
    QVERIFY(!m_hello.contains(QStringLiteral("user")));

    // Two notices, the second split across writes.
    const QByteArray first = encodeFrame(bill({2001, 88, QStringLiteral("XSDD-0001")}));
    const QByteArray second = encodeFrame(bill({2002, 89, QStringLiteral("采购-02")}));
    peer->write(first + second.left(5));
    peer->flush();
    QTRY_COMPARE(seen.size(), 1);
    peer->write(second.mid(5));
    QTRY_COMPARE(seen.size(), 2);
    QCOMPARE(seen[0], (BillNotice{2001, 88, QStringLiteral("XSDD-0001")}));
    QCOMPARE(seen[1], (BillNotice{2002, 89, QStringLiteral("采购-02")}));
}

void tst_CacheClient::malformedStreamStopsListener()
{
    int notices = 0;
    notifier()->SetOnBillNotify([&](void *, int, int, const QString &) { ++notices; });
    QTcpServer server;
    QTcpSocket *peer = startAndAccept(server);
    QVERIFY(peer);
    QByteArray oversized(4, '\0');
    oversized[0] = char(0x7f); // a length no notice has
    peer->write(oversized + encodeFrame(bill({1, 2, QStringLiteral("x")})));
    QTRY_COMPARE(peer->state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(notices, 0);
}

void tst_CacheClient::stopDisconnects()
{
    QTcpServer server;
    QTcpSocket *peer = startAndAccept(server);
    QVERIFY(peer);
    listener()->Stop();
    QTRY_COMPARE(peer->state(), QAbstractSocket::UnconnectedState);
}

void tst_CacheClient::listenerComesBackWithBackOff()
{
    QObject *client = m_service->GetObject();
    QVERIFY(client->setProperty("retryFirstMs", 100));
    QVERIFY(client->setProperty("retryMaxMs", 400));
    QList<BillNotice> seen;
    notifier()->SetOnBillNotify([&](void *, int tranType, int interId, const QString &billNo) {
        seen.append({tranType, interId, billNo});
    });
    QTcpServer server;
    QTcpSocket *peer = startAndAccept(server);
    QVERIFY(peer);

    // The server goes away: the listener tries again, each time a little later, until the
    // server takes it once more; then notices flow again.
    const quint16 port = server.serverPort();
    server.close();
    peer->abort();
    // Meanwhile the channel has signed on anew, with a new session's token.
    m_access->channel.NoticeToken = QByteArray(32, 'B');
    QTest::qWait(1000); // refused a few times meanwhile
    QVERIFY(server.listen(QHostAddress::LocalHost, port));
    QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), 5000);
    QTcpSocket *again = server.nextPendingConnection();
    QVERIFY(again);
    FrameDecoder decoder(FrameLimits{Tarvo::Channel::Protocol::SignOnFrameLimit});
    QCborMap hello;
    for (int i = 0; i < 250 && decoder.next(hello) != FrameDecoder::Result::Message; ++i) {
        QTest::qWait(20);
        decoder.append(again->readAll());
    }
    QCOMPARE(hello.value(QStringLiteral("clientId")).toByteArray(), QByteArray(16, '\x2a'));
    QCOMPARE(hello.value(QStringLiteral("token")).toByteArray(), QByteArray(32, 'B'));
    again->write(Listening);
    QTRY_VERIFY(client->property("listening").toBool());
    again->write(encodeFrame(bill({2001, 3, QStringLiteral("again")})));
    QTRY_COMPARE(seen.size(), 1);

    // After Stop nothing comes back.
    listener()->Stop();
    QTRY_COMPARE(again->state(), QAbstractSocket::UnconnectedState);
    QTest::qWait(600);
    QVERIFY(!server.hasPendingConnections());
}

void tst_CacheClient::frameCodec_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("isNotice");
    QTest::newRow("notice") << encodeFrame(bill({5, 6, QStringLiteral("N")})).mid(4) << true;
    QTest::newRow("hello") << encodeFrame({{QStringLiteral("type"), QStringLiteral("listen")},
                                           {QStringLiteral("clientId"), QByteArray(16, 'a')},
                                           {QStringLiteral("token"), QByteArray(32, 't')}})
                                  .mid(4)
                           << false;
    QTest::newRow("not CBOR") << QByteArray("\xff\xff", 2) << false;
    QTest::newRow("truncated") << QByteArray::fromHex("a1647479706564") << false;
    QTest::newRow("missing field")
        << encodeFrame({{QStringLiteral("type"), QStringLiteral("bill")}}).mid(4) << false;
}

void tst_CacheClient::frameCodec()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, isNotice);
    int notices = 0;
    notifier()->SetOnBillNotify([&](void *, int, int, const QString &) { ++notices; });
    QTcpServer server;
    QTcpSocket *peer = startAndAccept(server);
    QVERIFY(peer);
    QByteArray frame(4, '\0');
    frame[3] = char(payload.size());
    // A notice is announced and the listener goes on; anything else stops it.
    peer->write(frame + payload + encodeFrame(bill({9, 9, QStringLiteral("after")})));
    if (isNotice) {
        QTRY_COMPARE(notices, 2);
    } else {
        QTRY_COMPARE(peer->state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(notices, 0);
    }
}

void tst_CacheClient::noticesFromTheApplicationServer()
{
    using namespace ChannelTest;
    TestServer server;
    Tarvo::Channel::ChannelClient channel;
    channel.setSettings(clientSettings(server.port()));
    QVERIFY(channel.connectToServer());
    QVERIFY(channel.selectAccountSet(7));
    QVERIFY(channel.query(QStringLiteral("SELECT user 0007"))); // the user signs in
    m_access->channel = {channel.host(), channel.clientId(), channel.noticeToken()};

    QList<BillNotice> seen;
    notifier()->SetOnBillNotify([&](void *, int tranType, int interId, const QString &billNo) {
        seen.append({tranType, interId, billNo});
    });
    // As the middle-tier login starts it.
    listener()->SetClientID(channel.clientId());
    listener()->SetHost(channel.host());
    listener()->SetPort(server.noticePort());
    listener()->Start();
    QTRY_COMPARE(server.call([&] { return server.notices()->listenerCount(); }), 1);

    // Another workstation posts a bill for user 0007 of account set 7.
    Tarvo::Channel::ChannelClient other;
    other.setSettings(clientSettings(server.port()));
    QVERIFY(other.connectToServer());
    QVERIFY(other.selectAccountSet(7));
    QVERIFY(other.postNotice({3001, 5, QStringLiteral("SO-0005")}, QStringLiteral("0007")));
    QTRY_COMPARE(seen.size(), 1);
    QCOMPARE(seen[0], (BillNotice{3001, 5, QStringLiteral("SO-0005")}));

    // The shell closes: the listener stops, and the server lets it go.
    listener()->Stop();
    QTRY_COMPARE(server.call([&] { return server.notices()->listenerCount(); }), 0);
}

QTEST_MAIN(tst_CacheClient)
#include "tst_cacheclient.moc"
