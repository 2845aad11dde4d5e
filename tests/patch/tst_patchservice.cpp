// The service side of the patch exchange: what it answers, byte for byte, to well-behaved and
// to broken clients, and that the workstation's client understands it.
#include "PatchClient.h"
#include "PatchService.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QtEndian>

#include <chrono>
#include <future>

using Tarvo::Patch::PatchClient;
using Tarvo::Patch::PatchService;

namespace {

QByteArray int32(qint32 value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(value, bytes.data());
    return bytes;
}

const QByteArray Asked = "203\r\n" + int32(7) + "1.0.0.1" + int32(128);

// Sends `pieces` to the service one after another and collects everything it answers until it
// closes the connection; false when it does not close within 10 s.
bool converse(quint16 port, const QList<QByteArray> &pieces, QByteArray *answer)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    QElapsedTimer waited;
    waited.start();
    const auto spin = [&] {
        QTest::qWait(5);
        *answer += socket.readAll();
    };
    while (socket.state() != QAbstractSocket::ConnectedState && waited.elapsed() < 10000)
        spin();
    for (const QByteArray &piece : pieces) {
        socket.write(piece);
        socket.flush();
        spin();
    }
    while (socket.state() != QAbstractSocket::UnconnectedState && waited.elapsed() < 10000)
        spin();
    *answer += socket.readAll();
    return socket.state() == QAbstractSocket::UnconnectedState;
}

QList<QByteArray> bytewise(const QByteArray &bytes)
{
    QList<QByteArray> pieces;
    for (const char byte : bytes)
        pieces << QByteArray(1, byte);
    return pieces;
}

} // namespace

class tst_PatchService : public QObject
{
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void nothingAnnounced();
    void clientUnderstandsService();
    void silentClientIsClosed();
    void versionSourceAskedForEachExchange();
};

void tst_PatchService::answers_data()
{
    QTest::addColumn<QList<QByteArray>>("sent");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>(
        "clientVersion"); // reported by versionAnnounced; empty: not announced

    const QByteArray announced = "301 Send your version\r\n305 Newest version follows\r\n"
                                 + int32(7) + "1.0.0.2" + "302 Bye\r\n";
    QTest::newRow("client at 1.0.0.1") << QList<QByteArray>{Asked} << announced << "1.0.0.1";
    QTest::newRow("one byte at a time") << bytewise(Asked) << announced << "1.0.0.1";
    QTest::newRow("empty lines and bare LF")
        << QList<QByteArray>{"\r\n\n203\n" + int32(9) + "1.0.0.100" + int32(128)} << announced
        << "1.0.0.100";
    QTest::newRow("unknown command")
        << QList<QByteArray>{"204\r\n"} << QByteArray("500 Unknown command\r\n") << "";
    QTest::newRow("negative length")
        << QList<QByteArray>{"203\r\n" + int32(-1)}
        << QByteArray("301 Send your version\r\n500 Version length out of range\r\n") << "";
    QTest::newRow("oversized length")
        << QList<QByteArray>{"203\r\n" + int32(100000) + "1.0.0.1"}
        << QByteArray("301 Send your version\r\n500 Version length out of range\r\n") << "";
    QTest::newRow("other value than 128")
        << QList<QByteArray>{"203\r\n" + int32(7) + "1.0.0.1" + int32(127)}
        << QByteArray("301 Send your version\r\n500 Unexpected value after the version\r\n") << "";
    QTest::newRow("line too long")
        << QList<QByteArray>{QByteArray(2000, '2')} << QByteArray("500 Line too long\r\n") << "";
}

void tst_PatchService::answers()
{
    QFETCH(QList<QByteArray>, sent);
    QFETCH(QByteArray, answer);
    QFETCH(QString, clientVersion);
    PatchService service(QStringLiteral("1.0.0.2"));
    QVERIFY2(service.listen(QHostAddress::LocalHost), qPrintable(service.errorString()));
    QSignalSpy announced(&service, &PatchService::versionAnnounced);

    QByteArray received;
    QVERIFY(converse(service.serverPort(), sent, &received)); // the service closed the connection
    QCOMPARE(received, answer);
    if (clientVersion.isEmpty()) {
        QCOMPARE(announced.size(), 0);
    } else {
        QCOMPARE(announced.size(), 1);
        QCOMPARE(announced[0][0].toString(), clientVersion);
        QCOMPARE(announced[0][1].toString(), QStringLiteral("1.0.0.2"));
    }
    QTRY_COMPARE(service.connectionCount(), 0);
}

void tst_PatchService::nothingAnnounced()
{
    PatchService service{QString()};
    QVERIFY(service.listen(QHostAddress::LocalHost));
    QByteArray received;
    QVERIFY(converse(service.serverPort(), {Asked}, &received));
    // The version the client would have sent after 301 was never asked for.
    QCOMPARE(received, QByteArray("303 No version announced\r\n302 Bye\r\n"));
}

// The workstation's client against the service, and a new version announced to the next asker.
void tst_PatchService::clientUnderstandsService()
{
    PatchService service(QStringLiteral("1.0.0.2"));
    QVERIFY(service.listen(QHostAddress::LocalHost));
    PatchClient client;
    client.setHost(QStringLiteral("127.0.0.1"));
    client.setPort(service.serverPort());
    const auto ask = [&client] {
        // The client blocks; the service answers on this thread's event loop meanwhile.
        std::future<PatchClient::Outcome> asked = std::async(
            std::launch::async, [client] { return client.exchange(QStringLiteral("1.0.0.1")); });
        QElapsedTimer waited;
        waited.start();
        while (asked.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            QTest::qWait(5);
        return asked.get();
    };
    PatchClient::Outcome outcome = ask();
    QCOMPARE(outcome.version, QStringLiteral("1.0.0.2"));
    QCOMPARE(outcome.failure, QString()); // the closing reply came too

    service.setNewestVersion(QStringLiteral("2.0.0.0"));
    QCOMPARE(ask().version, QStringLiteral("2.0.0.0"));
    service.setNewestVersion(QString());
    outcome = ask();
    QCOMPARE(outcome.version, QString());
    QCOMPARE(outcome.failure, QString());
}

void tst_PatchService::silentClientIsClosed()
{
    PatchService service(QStringLiteral("1.0.0.2"));
    service.setExchangeTimeoutMs(200);
    QVERIFY(service.listen(QHostAddress::LocalHost));
    QByteArray received;
    QVERIFY(converse(service.serverPort(), {}, &received));
    QCOMPARE(received, QByteArray());
    QTRY_COMPARE(service.connectionCount(), 0);
}

// The source is asked when a workstation's command arrives, once per exchange: a version that
// changes while a workstation is connected reaches it, and one that goes away is no longer
// announced.
void tst_PatchService::versionSourceAskedForEachExchange()
{
    QString newest = QStringLiteral("1.0.0.2");
    int asked = 0;
    PatchService service([&] {
        ++asked;
        return newest;
    });
    QVERIFY(service.listen(QHostAddress::LocalHost));

    QTcpSocket early;
    early.connectToHost(QHostAddress::LocalHost, service.serverPort());
    QVERIFY(early.waitForConnected(5000));
    QTRY_COMPARE(service.connectionCount(), 1);
    QCOMPARE(asked, 0);
    newest = QStringLiteral("1.0.0.3"); // published while the workstation is connected
    early.write(Asked);
    QByteArray answer;
    QTRY_VERIFY((answer += early.readAll()).endsWith("302 Bye\r\n"));
    QCOMPARE(answer,
             "301 Send your version\r\n305 Newest version follows\r\n" + int32(7) + "1.0.0.3"
                 + "302 Bye\r\n");
    QCOMPARE(asked, 1);

    newest.clear();
    QByteArray received;
    QVERIFY(converse(service.serverPort(), {Asked}, &received));
    QCOMPARE(received, QByteArray("303 No version announced\r\n302 Bye\r\n"));
    QCOMPARE(asked, 2);
}

QTEST_GUILESS_MAIN(tst_PatchService)
#include "tst_patchservice.moc"
