// A signed-on peer that asks and asks and reads nothing, against the real tarvo-appserver: the
// server stops reading its requests once the answers it has not taken pass the limit, holds a
// bounded amount of memory for it, keeps serving everyone else, and cuts it off after the idle
// time-out.
#include "AttackedServer.h"

using namespace Hardening;
using namespace RawChannel;

namespace {

// What the server may hold at most while one peer reads nothing: its own ~30 MiB at rest, and
// for that peer about three frames of answers and one of requests (16 MiB each).
constexpr qint64 ResidentBound = 200 * 1024 * 1024;
constexpr int IdleTimeoutMs = 4000;

} // namespace

class tst_UnreadAnswers : public QObject
{
    Q_OBJECT

private slots:
    void peerThatReadsNothing_data();
    void peerThatReadsNothing();
};

void tst_UnreadAnswers::peerThatReadsNothing_data()
{
    QTest::addColumn<QString>("kind");
    // Ten 8 MiB values a second: unbounded, 800 MiB in the ten seconds of the attack.
    QTest::newRow("8 MiB scalars") << QStringLiteral("scalar");
    // Ten pages of about 1 MiB a second from one cursor of a result too large to end.
    QTest::newRow("1 MiB pages") << QStringLiteral("fetch");
}

void tst_UnreadAnswers::peerThatReadsNothing()
{
    QFETCH(QString, kind);
    AttackedServer server({{QStringLiteral("IdleTimeoutMs"), IdleTimeoutMs}});
    const QString started = server.start();
    QVERIFY2(started.isEmpty(), qPrintable(started));
    const qint64 atRest = server.residentBytes();
    QVERIFY(atRest > 0);

    auto peer = server.signedOnPeer();
    QVERIFY(peer);
    qint64 cursor = 0;
    if (kind == QLatin1String("fetch")) {
        peer->send(
            message(QStringLiteral("open-cursor"),
                    {{QStringLiteral("id"), 3},
                     {QStringLiteral("sql"),
                      QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
                                     "FROM c WHERE x < 100000000) SELECT x, randomblob(1000) "
                                     "FROM c")},
                     {QStringLiteral("pageRows"), 10000}}));
        const auto page = peer->read(30000);
        QVERIFY(page);
        QCOMPARE(page->value(QStringLiteral("type")).toString(), QStringLiteral("page"));
        cursor = page->value(QStringLiteral("cursor")).toInteger();
    }
    const auto request = [&](int id) {
        if (kind == QLatin1String("fetch")) {
            return message(QStringLiteral("fetch"),
                           {{QStringLiteral("id"), id},
                            {QStringLiteral("cursor"), cursor},
                            {QStringLiteral("pageRows"), 10000}});
        }
        return message(QStringLiteral("scalar"),
                       {{QStringLiteral("id"), id},
                        {QStringLiteral("sql"), QStringLiteral("SELECT randomblob(8388608)")}});
    };

    Channel::ChannelClient polite;
    QVERIFY2(server.signIn(polite), qPrintable(polite.lastError()));

    // Ten requests a second for ten seconds, nothing read.
    qint64 highest = 0;
    QElapsedTimer attack;
    attack.start();
    for (int id = 10; attack.elapsed() < 10000; ++id) {
        if (peer->isConnected())
            peer->send(request(id));
        QTest::qWait(100);
        highest = qMax(highest, server.residentBytes());
        if (id % 10 == 0) {
            // Everyone else is served meanwhile.
            QVERIFY2(polite.ping(), qPrintable(polite.lastError()));
            QVERIFY2(polite.scalar(QStringLiteral("SELECT COUNT(*) FROM T_SYS_User")),
                     qPrintable(polite.lastError()));
        }
    }
    qInfo("%s: resident %.1f MiB at rest, at most %.1f MiB while the peer read nothing",
          qPrintable(kind),
          atRest / 1048576.0,
          highest / 1048576.0);
    QVERIFY2(highest < ResidentBound, qPrintable(QString::number(highest)));
    // It read nothing for longer than the idle time-out: it has been cut off.
    QVERIFY(!peer->isConnected() || peer->closedByServer());
    QVERIFY(polite.ping());
}

QTEST_GUILESS_MAIN(tst_UnreadAnswers)
#include "tst_unreadanswers.moc"
