// The cache package as the shell meets it: its service, its notifier and its listener, the
// listener talking to a server on the loopback address.
#include "Installation.h"

#include "BillNoticeFrame.h"
#include "CacheService.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace Tarvo::Wire;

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
    void frameCodec_data();
    void frameCodec();

private:
    ICacheListener *listener() const { return qobject_cast<ICacheListener *>(m_service->GetObject()); }
    IBillNotifier *notifier() const { return qobject_cast<IBillNotifier *>(m_service->GetObject()); }
    QTcpSocket *startAndAccept(QTcpServer &server);

    std::unique_ptr<Installation> m_installation;
    std::shared_ptr<ICacheService> m_service;
};

void tst_CacheClient::init()
{
    m_installation = std::make_unique<Installation>();
    Global().Load(Global().GetAppPath() + QStringLiteral("ZQCache.BPL"));
    m_service = Global().GetCacheService();
    QVERIFY(m_service);
}

void tst_CacheClient::cleanup()
{
    m_service.reset();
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
    return server.nextPendingConnection();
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

    // The listener is whole afterwards: given a host it connects once and delivers.
    listener()->SetHost(QStringLiteral("127.0.0.1"));
    listener()->Start();
    QVERIFY(server.waitForNewConnection(5000));
    QTcpSocket *peer = server.nextPendingConnection();
    QVERIFY(peer);
    QVERIFY(!server.hasPendingConnections()); // none from the start without a host
    peer->write(billFrame({2001, 7, QStringLiteral("XSDD-0007")}));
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

    // The hello names the client.
    QByteArray received;
    QTRY_VERIFY((received += peer->readAll()).size() >= 4 + 8);
    bool broken = false;
    const std::optional<QByteArray> hello = takeFrame(received, &broken);
    QVERIFY(hello);
    QCOMPARE(readHello(*hello), std::optional<QByteArray>(QByteArray(16, '\x2a')));

    // Two notices, the second split across writes, and a frame of another type between them.
    const QByteArray first = billFrame({2001, 88, QStringLiteral("XSDD-0001")});
    const QByteArray second = billFrame({2002, 89, QStringLiteral("采购-02")});
    peer->write(first + helloFrame(QByteArray(16, '\0')) + second.left(5));
    peer->flush();
    QTRY_COMPARE(seen.size(), 1);
    peer->write(second.mid(5));
    QTRY_COMPARE(seen.size(), 2);
    QCOMPARE(seen[0].tranType, 2001);
    QCOMPARE(seen[0].interId, 88);
    QCOMPARE(seen[0].billNo, QStringLiteral("XSDD-0001"));
    QCOMPARE(seen[1].billNo, QStringLiteral("采购-02"));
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
    peer->write(oversized + billFrame({1, 2, QStringLiteral("x")}));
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

void tst_CacheClient::frameCodec_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("isNotice");
    QTest::newRow("notice") << billFrame({5, 6, QStringLiteral("N")}).mid(4) << true;
    QTest::newRow("hello") << helloFrame("abc").mid(4) << false;
    QTest::newRow("not CBOR") << QByteArray("\xff\xff", 2) << false;
    QTest::newRow("missing field") << QByteArray::fromHex("a1647479706564") /* {"type": "bill"} */ << false;
}

void tst_CacheClient::frameCodec()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, isNotice);
    QCOMPARE(readBillNotice(payload).has_value(), isNotice);
}

QTEST_MAIN(tst_CacheClient)
#include "tst_cacheclient.moc"
