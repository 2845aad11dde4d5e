// The workstation's side of the patch exchange against services that play scripted answers
// and record every byte the client sends: what the client sends, and what it makes of each
// answer, including broken, closed and silent services.
#include "PatchClient.h"
#include "ScriptedPatchServer.h"

#include <QTest>

#include <algorithm>

using Tarvo::Patch::PatchClient;
using Script = QList<ScriptedPatchServer::Step>;
using S = ScriptedPatchServer;

Q_DECLARE_METATYPE(Script)

namespace {

// What a client at 1.0.0.1 sends when asked for its version: the command, the length 7, the
// seven characters and 128.
const QByteArray Command = "203\r\n";
const QByteArray VersionSent
    = QByteArray::fromHex("00000007") + "1.0.0.1" + QByteArray::fromHex("00000080");

// The service's side up to the announced text: command read, 301, the client's version read.
Script askedForVersion(const QByteArray &reply301 = "301 Send your version\r\n")
{
    return {S::readLine(), S::send(reply301), S::read(VersionSent.size())};
}

PatchClient clientFor(const ScriptedPatchServer &server, int readTimeoutMs = 5000)
{
    PatchClient client;
    client.setHost(QStringLiteral("127.0.0.1"));
    client.setPort(server.port());
    client.setReadTimeoutMs(readTimeoutMs);
    return client;
}

} // namespace

class tst_PatchClient : public QObject
{
    Q_OBJECT

private slots:
    void exchange_data();
    void exchange();
    void nobodyListening();
    void silentService();
    void noServiceConfigured();
};

void tst_PatchClient::exchange_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<QString>("announced");
    QTest::addColumn<QByteArray>("sent"); // everything the client sent

    const QByteArray announce = "305 Newest version follows\r\n" + S::int32(7) + "1.0.0.2";
    QTest::newRow("301, 305, 302")
        << (askedForVersion() + Script{S::send(announce + "302 Bye\r\n")}) << "1.0.0.2"
        << Command + VersionSent;
    QTest::newRow("sent piecemeal") << (askedForVersion()
                                        + Script{S::send("30"),
                                                 S::send("5 x\r"),
                                                 S::send(QByteArray("\n\0\0", 3)),
                                                 S::send(QByteArray("\0\x07", 2) + "1.0."),
                                                 S::send("0.2302 Bye\r\n")})
                                    << "1.0.0.2" << Command + VersionSent;
    QTest::newRow("multi-line replies")
        << (askedForVersion(
                "301-Patch service\r\n301-second line\r\nfree text\r\n301 Send your version\r\n")
            + Script{S::send("305-Newest\r\n305 follows\r\n" + S::int32(7) + "1.0.0.2"
                             + "302-Bye\r\n302\r\n")})
        << "1.0.0.2" << Command + VersionSent;
    QTest::newRow("bare LF, empty lines, code alone")
        << (askedForVersion("\r\n\n301\n")
            + Script{S::send("\r\n305\n" + S::int32(7) + "1.0.0.2" + "\n302 Bye\n")})
        << "1.0.0.2" << Command + VersionSent;
    QTest::newRow("303 as closing reply")
        << (askedForVersion() + Script{S::send(announce + "303 Done\r\n")}) << "1.0.0.2"
        << Command + VersionSent;
    QTest::newRow("305, then closed without the closing reply")
        << (askedForVersion() + Script{S::send(announce), S::close()}) << "1.0.0.2"
        << Command + VersionSent;
    QTest::newRow("closing reply 500")
        << (askedForVersion() + Script{S::send(announce + "500 Oops\r\n")}) << "1.0.0.2"
        << Command + VersionSent;
    QTest::newRow("empty version")
        << (askedForVersion() + Script{S::send("305 x\r\n" + S::int32(0) + "302 Bye\r\n")}) << ""
        << Command + VersionSent;
    QTest::newRow("303, 302") << Script{S::readLine(),
                                        S::send("303 Nothing announced\r\n302 Bye\r\n")}
                              << "" << Command;
    QTest::newRow("303, then closed")
        << Script{S::readLine(), S::send("303 Nothing announced\r\n"), S::close()} << "" << Command;
    QTest::newRow("500") << Script{S::readLine(), S::send("500 Unknown command\r\n")} << ""
                         << Command;
    QTest::newRow("305 instead of 301")
        << Script{S::readLine(), S::send(announce + "302 Bye\r\n")} << "" << Command;
    QTest::newRow("302 instead of 305")
        << (askedForVersion() + Script{S::send("302 Bye\r\n")}) << "" << Command + VersionSent;
    QTest::newRow("not a reply") << Script{S::readLine(), S::send("HELLO\r\n")} << "" << Command;
    QTest::newRow("code without a blank")
        << Script{S::readLine(), S::send("301x\r\n")} << "" << Command;
    QTest::newRow("negative length")
        << (askedForVersion() + Script{S::send("305 x\r\n" + S::int32(-1) + "1.0.0.2302 Bye\r\n")})
        << "" << Command + VersionSent;
    QTest::newRow("oversized length")
        << (askedForVersion()
            + Script{S::send("305 x\r\n" + S::int32(0x7fffffff) + "1.0.0.2302 Bye\r\n")})
        << "" << Command + VersionSent;
    QTest::newRow("length beyond what is sent, then closed")
        << (askedForVersion() + Script{S::send("305 x\r\n" + S::int32(20) + "1.0.0.2"), S::close()})
        << "" << Command + VersionSent;
    QTest::newRow("closed at once") << Script{S::close()} << "" << QByteArray();
    QTest::newRow("endless reply line")
        << Script{S::readLine(), S::send("301-" + QByteArray(4000, 'x'))} << "" << Command;
}

void tst_PatchClient::exchange()
{
    QFETCH(Script, script);
    QFETCH(QString, announced);
    QFETCH(QByteArray, sent);
    ScriptedPatchServer server(script);
    const PatchClient::Outcome outcome = clientFor(server).exchange(QStringLiteral("1.0.0.1"));
    QCOMPARE(outcome.version, announced);
    QCOMPARE(server.received(), sent);
    // The client ends the connection itself, whatever the service said; a service that closed
    // first leaves nothing to see.
    const bool serviceClosed = std::any_of(script.cbegin(), script.cend(), [](const S::Step &step) {
        return step.kind == S::Step::Close;
    });
    QVERIFY(server.clientConnected());
    QCOMPARE(server.clientClosed(), !serviceClosed);
}

void tst_PatchClient::nobodyListening()
{
    quint16 port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    PatchClient client;
    client.setHost(QStringLiteral("127.0.0.1"));
    client.setPort(port);
    const PatchClient::Outcome outcome = client.exchange(QStringLiteral("1.0.0.1"));
    QCOMPARE(outcome.version, QString());
    QVERIFY2(outcome.failure.startsWith(QLatin1String("cannot connect")),
             qPrintable(outcome.failure));
}

// A service that takes the connection and never answers: the client gives up once its read
// time-out is used up, with nothing announced, and closes.
void tst_PatchClient::silentService()
{
    ScriptedPatchServer server({S::readLine(), S::staySilent()});
    const PatchClient::Outcome outcome = clientFor(server, 300).exchange(QStringLiteral("1.0.0.1"));
    QCOMPARE(outcome.version, QString());
    QCOMPARE(outcome.failure, QStringLiteral("read time-out"));
    QCOMPARE(server.received(), Command);
    QVERIFY(server.clientClosed());
}

void tst_PatchClient::noServiceConfigured()
{
    PatchClient client;
    client.setHost(QStringLiteral("127.0.0.1"));
    for (const int port : {0, -1, 70000}) {
        client.setPort(port);
        QCOMPARE(client.queryVersion(QStringLiteral("1.0.0.1")), QString());
    }
    client.setHost(QString());
    client.setPort(8091);
    QCOMPARE(client.queryVersion(QStringLiteral("1.0.0.1")), QString());
}

QTEST_GUILESS_MAIN(tst_PatchClient)
#include "tst_patchclient.moc"
