// A signed-on peer sends one frame of the largest size the server takes, full of empty CBOR
// arrays, against the real tarvo-appserver: built, it would take about a hundred times its
// size; the server refuses it before building anything, holds little more than the frame's
// own bytes meanwhile, and answers another workstation's ping at once all along.
#include "AttackedServer.h"

#include <atomic>

using namespace Hardening;
using namespace RawChannel;

namespace {

constexpr qint64 FrameLimit = Protocol::DefaultFrameLimit;
// The frame itself, the socket's buffers and a little decoding; built, it would be ~1.5 GiB.
constexpr qint64 GrowthBound = 64 * 1024 * 1024;
// Before, another session's ping waited 6-8 s while such a frame was decoded.
constexpr qint64 PingBoundMs = 1000;

// {type: "execute", id: 1, transaction: false, batches: [[], [], …]}: a frame of exactly the
// limit, nearly all of it one-byte empty arrays.
QByteArray bomb()
{
    QByteArray head;
    head += char(0xa4);                                          // a map of 4
    head += char(0x64) + QByteArray("type");                     // "type"
    head += char(0x67) + QByteArray("execute");                  // "execute"
    head += char(0x62) + QByteArray("id") + char(0x01);          // "id": 1
    head += char(0x6b) + QByteArray("transaction") + char(0xf4); // false
    head += char(0x67) + QByteArray("batches");                  // "batches":
    const qint64 count = FrameLimit - head.size() - 5;
    head += char(0x9a); // an array of (32-bit count)
    QByteArray countBytes(4, Qt::Uninitialized);
    qToBigEndian(quint32(count), countBytes.data());
    head += countBytes;
    return rawFrame(head + QByteArray(count, char(0x80))); // empty arrays
}

} // namespace

class tst_CborBomb : public QObject
{
    Q_OBJECT

private slots:
    void frameOfEmptyArraysIsRefusedUnbuilt();
};

void tst_CborBomb::frameOfEmptyArraysIsRefusedUnbuilt()
{
    AttackedServer server;
    const QString started = server.start();
    QVERIFY2(started.isEmpty(), qPrintable(started));

    Channel::ChannelClient polite;
    polite.setSettings(server.clientSettings());
    QVERIFY2(polite.connectToServer(), qPrintable(polite.lastError()));
    QVERIFY(polite.ping());
    const qint64 atRest = server.residentBytes();

    // The polite workstation pings without a pause from its own thread while the bomb goes.
    std::atomic<bool> done = false;
    std::atomic<qint64> slowestPingMs = 0;
    std::atomic<int> pings = 0;
    std::atomic<qint64> highest = atRest;
    Background pinging([&]() -> QString {
        Channel::ChannelClient client;
        client.setSettings(server.clientSettings());
        if (!client.connectToServer())
            return client.lastError();
        while (!done) {
            QElapsedTimer timer;
            timer.start();
            if (!client.ping())
                return client.lastError();
            slowestPingMs = qMax(slowestPingMs.load(), timer.elapsed());
            ++pings;
            highest = qMax(highest.load(), server.residentBytes());
            QThread::msleep(20);
        }
        return QString();
    });

    auto peer = server.signedOnPeer();
    QVERIFY(peer);
    const QByteArray frame = bomb();
    QCOMPARE(frame.size() - Protocol::HeaderSize, FrameLimit);
    peer->send(frame);
    const auto answer = peer->read(30000);
    QVERIFY(answer);
    QCOMPARE(answer->value(QStringLiteral("type")).toString(), QStringLiteral("error"));
    QCOMPARE(answer->value(QStringLiteral("code")).toString(), QStringLiteral("malformed"));
    QVERIFY2(
        answer->value(QStringLiteral("reason")).toString().contains(QStringLiteral("nests deeper")),
        qPrintable(answer->value(QStringLiteral("reason")).toString()));
    QVERIFY(peer->closedByServer());
    QTest::qWait(300);
    done = true;
    const QString pingError = pinging.result();
    QVERIFY2(pingError.isEmpty(), qPrintable(pingError));
    qInfo("resident %.1f MiB at rest, at most %.1f MiB around the bomb; %d pings, the slowest %lld "
          "ms",
          atRest / 1048576.0,
          highest / 1048576.0,
          pings.load(),
          slowestPingMs.load());
    QVERIFY2(highest - atRest < GrowthBound, qPrintable(QString::number(highest - atRest)));
    QVERIFY(pings > 0);
    QVERIFY2(slowestPingMs < PingBoundMs, qPrintable(QString::number(slowestPingMs)));
    QVERIFY(polite.ping());
}

QTEST_GUILESS_MAIN(tst_CborBomb)
#include "tst_cborbomb.moc"
