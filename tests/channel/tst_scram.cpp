// SCRAM-SHA-256 sign-on: the published test vector, the verifier, and the ways an exchange must
// fail on either side.
#include "ScramClient.h"
#include "ScramPrimitives.h"
#include "ScramServer.h"
#include "ScramVerifier.h"
#include "SignOnThrottle.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Tarvo::Channel;

namespace {

// RFC 7677, section 3.
const QString VectorUser = QStringLiteral("user");
const QString VectorPass = QStringLiteral("pencil");
const QString VectorClientNonce = QStringLiteral("rOprNGfwEbeRWgbNEkqO");
const QString VectorServerNonce = QStringLiteral("%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0");
const QByteArray VectorSalt = QByteArray::fromBase64("W22ZaJ0SNY7soEsUEjb6gQ==");
const QString VectorClientFirst = QStringLiteral("n,,n=user,r=rOprNGfwEbeRWgbNEkqO");
const QString VectorServerFirst = QStringLiteral(
    "r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096");
const QString VectorClientFinal
    = QStringLiteral("c=biws,r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,p="
                     "dHzbZapWIk4jUhN+Ute9ytag9zjfMHgsqmmiz7AndVQ=");
const QString VectorServerFinal = QStringLiteral("v=6rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G4=");

ScramServer::Directory directoryOf(const QHash<QString, ScramVerifier> &table)
{
    return [table](const QString &name) -> std::optional<ScramVerifier> {
        const auto it = table.constFind(name);
        return it == table.constEnd() ? std::nullopt : std::optional<ScramVerifier>(*it);
    };
}

struct Exchange
{
    ScramServer::Final final;
    bool serverVerified = false;
};

// A whole exchange between a client and a server that knows `table`.
Exchange
exchange(const QString &name, const QString &pass, const QHash<QString, ScramVerifier> &table)
{
    ScramClient client(name, pass);
    ScramServer server(directoryOf(table), QByteArray(32, 'k'));
    const auto serverFirst = server.serverFirst(client.clientFirst());
    if (!serverFirst)
        return {{ScramServer::Outcome::Malformed, {}, serverFirst.error()}, false};
    const auto clientFinal = client.clientFinal(*serverFirst);
    if (!clientFinal)
        return {{ScramServer::Outcome::Malformed, {}, clientFinal.error()}, false};
    Exchange result{server.serverFinal(*clientFinal), false};
    result.serverVerified = client.verifyServerFinal(result.final.serverFinal);
    return result;
}

} // namespace

class tst_Scram : public QObject
{
    Q_OBJECT

private slots:
    void rfc7677Vector();
    void verifierText();
    void verifierTextRejected_data();
    void verifierTextRejected();
    void signOn_data();
    void signOn();
    void unknownOrganisationLooksLikeAKnownOne();
    void namesAreNormalisedAndEscaped();
    void tamperedServerSignatureIsRejected();
    void replayedOrAlteredClientFinalIsRefused_data();
    void replayedOrAlteredClientFinalIsRefused();
    void serverFirstRejectedByClient_data();
    void serverFirstRejectedByClient();
    void clientFirstRejectedByServer_data();
    void clientFirstRejectedByServer();
    void channelBindingTiesTheExchangeToTheCertificate();
    void bindingHashFollowsTheCertificate_data();
    void bindingHashFollowsTheCertificate();
    void throttleDelaysGrowAndLockOut();
    void throttleCountsOrganisationsAndPrefixes();
    void throttleEvictsUnlockedEntriesFirst();
};

void tst_Scram::rfc7677Vector()
{
    const ScramVerifier verifier = ScramVerifier::make(VectorPass, VectorSalt, 4096);
    ScramClient client(VectorUser, VectorPass, {}, VectorClientNonce);
    QCOMPARE(client.clientFirst(), VectorClientFirst);

    ScramServer server(
        directoryOf({{VectorUser, verifier}}), QByteArray(32, 'k'), {}, VectorServerNonce);
    QCOMPARE(server.serverFirst(VectorClientFirst).value_or(QString()), VectorServerFirst);
    QCOMPARE(client.clientFinal(VectorServerFirst).value_or(QString()), VectorClientFinal);

    const ScramServer::Final final = server.serverFinal(VectorClientFinal);
    QCOMPARE(final.outcome, ScramServer::Outcome::SignedOn);
    QCOMPARE(final.serverFinal, VectorServerFinal);
    QVERIFY(client.verifyServerFinal(VectorServerFinal));
}

void tst_Scram::verifierText()
{
    const ScramVerifier verifier = ScramVerifier::make(VectorPass, VectorSalt, 4096);
    const QString text = verifier.toString();
    QVERIFY(text.startsWith(QLatin1StringView("SCRAM-SHA-256$4096:W22ZaJ0SNY7soEsUEjb6gQ==$")));
    QVERIFY(!text.contains(VectorPass));
    QCOMPARE(ScramVerifier::fromString(text), std::optional<ScramVerifier>(verifier));

    // Fresh salts: the same pass never gives the same verifier twice.
    const ScramVerifier a = ScramVerifier::make(VectorPass, 4096);
    const ScramVerifier b = ScramVerifier::make(VectorPass, 4096);
    QCOMPARE(a.salt().size(), 16);
    QVERIFY(a.salt() != b.salt());
    QVERIFY(a.storedKey() != b.storedKey());
    // Too few iterations are raised to what workstations accept.
    QCOMPARE(ScramVerifier::make(VectorPass, 10).iterations(), 4096);
}

void tst_Scram::verifierTextRejected_data()
{
    QTest::addColumn<QString>("text");
    const QString key = QString::fromLatin1(QByteArray(32, 'k').toBase64());
    const QString salt = QStringLiteral("W22ZaJ0SNY7soEsUEjb6gQ==");
    QTest::newRow("empty") << QString();
    QTest::newRow("plain pass") << QStringLiteral("pencil");
    QTest::newRow("other mechanism") << QStringLiteral("SCRAM-SHA-1$4096:%1$%2:%2").arg(salt, key);
    QTest::newRow("few iterations") << QStringLiteral("SCRAM-SHA-256$1000:%1$%2:%2").arg(salt, key);
    QTest::newRow("short key")
        << QStringLiteral("SCRAM-SHA-256$4096:%1$%2:%3").arg(salt, key, QStringLiteral("AAAA"));
    QTest::newRow("bad base64")
        << QStringLiteral("SCRAM-SHA-256$4096:%1$%2:%3").arg(salt, key, QStringLiteral("A==A"));
    QTest::newRow("missing part") << QStringLiteral("SCRAM-SHA-256$4096:%1$%2").arg(salt, key);
    QTest::newRow("trailing") << QStringLiteral("SCRAM-SHA-256$4096:%1$%2:%2 ").arg(salt, key);
}

void tst_Scram::verifierTextRejected()
{
    QFETCH(QString, text);
    QVERIFY(!ScramVerifier::fromString(text));
}

void tst_Scram::signOn_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pass");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("reason");
    const auto on = int(ScramServer::Outcome::SignedOn);
    const auto refused = int(ScramServer::Outcome::Refused);
    const auto unknown = int(ScramServer::Outcome::UnknownOrganisation);
    QTest::newRow("right pass") << "华东分公司"
                                << "口令" << on << QString();
    QTest::newRow("empty pass") << "empty"
                                << "" << on << QString();
    QTest::newRow("wrong pass") << "华东分公司"
                                << "口令 " << refused << "wrong pass";
    QTest::newRow("pass of another organisation") << "empty"
                                                  << "口令" << refused << "wrong pass";
    QTest::newRow("unknown organisation") << "华南分公司"
                                          << "口令" << unknown << "unknown organisation";
}

void tst_Scram::signOn()
{
    QFETCH(QString, name);
    QFETCH(QString, pass);
    QFETCH(int, outcome);
    QFETCH(QString, reason);
    const QHash<QString, ScramVerifier> table{
        {QStringLiteral("华东分公司"), ScramVerifier::make(QStringLiteral("口令"), 4096)},
        {QStringLiteral("empty"), ScramVerifier::make(QString(), 4096)}};
    const Exchange result = exchange(name, pass, table);
    QCOMPARE(int(result.final.outcome), outcome);
    QCOMPARE(result.final.reason, reason);
    QCOMPARE(result.serverVerified, outcome == int(ScramServer::Outcome::SignedOn));
}

void tst_Scram::unknownOrganisationLooksLikeAKnownOne()
{
    // Same shape, the default iteration count, and the same salt on every try for one name.
    const auto serverFirstFor = [](const QString &name) {
        ScramServer server(directoryOf({}), QByteArray(32, 'k'));
        return server.serverFirst(ScramClient(name, QString()).clientFirst()).value();
    };
    const QString first = serverFirstFor(QStringLiteral("无此机构"));
    const QString again = serverFirstFor(QStringLiteral("无此机构"));
    const QString other = serverFirstFor(QStringLiteral("另一个"));
    const auto salt = [](const QString &serverFirst) {
        return serverFirst.section(QLatin1Char(','), 1, 1);
    };
    QCOMPARE(salt(first), salt(again));
    QVERIFY(salt(first) != salt(other));
    QCOMPARE(QByteArray::fromBase64(salt(first).mid(2).toLatin1()).size(), 16);
    QVERIFY(first.endsWith(QStringLiteral(",i=%1").arg(ScramVerifier::DefaultIterations)));
}

void tst_Scram::namesAreNormalisedAndEscaped()
{
    QCOMPARE(ScramClient(QStringLiteral("a,b=c"), QString(), {}, QStringLiteral("N")).clientFirst(),
             QStringLiteral("n,,n=a=2Cb=3Dc,r=N"));
    // Full-width letters and a compatibility ideograph are the same name after NFKC.
    QCOMPARE(
        ScramClient(QStringLiteral("ＡＢＣ"), QString(), {}, QStringLiteral("N")).clientFirst(),
        QStringLiteral("n,,n=ABC,r=N"));
    const QHash<QString, ScramVerifier> table{
        {QStringLiteral("ABC,=1"), ScramVerifier::make(QStringLiteral("ｐａｓｓ"), 4096)}};
    const Exchange result = exchange(QStringLiteral("ＡＢＣ，＝１"), QStringLiteral("pass"), table);
    QCOMPARE(result.final.outcome, ScramServer::Outcome::SignedOn);
    QVERIFY(result.serverVerified);
}

void tst_Scram::tamperedServerSignatureIsRejected()
{
    const QHash<QString, ScramVerifier> table{
        {QStringLiteral("HQ"), ScramVerifier::make(QStringLiteral("p"), 4096)}};
    ScramClient client(QStringLiteral("HQ"), QStringLiteral("p"));
    ScramServer server(directoryOf(table), QByteArray(32, 'k'));
    const QString clientFinal
        = client.clientFinal(server.serverFirst(client.clientFirst()).value()).value();
    const ScramServer::Final final = server.serverFinal(clientFinal);
    QCOMPARE(final.outcome, ScramServer::Outcome::SignedOn);
    QVERIFY(client.verifyServerFinal(final.serverFinal));

    QByteArray signature = QByteArray::fromBase64(final.serverFinal.mid(2).toLatin1());
    signature[5] = char(signature[5] ^ 1);
    QVERIFY(!client.verifyServerFinal(QStringLiteral("v=")
                                      + QString::fromLatin1(signature.toBase64())));
    QVERIFY(!client.verifyServerFinal(QStringLiteral("v=")
                                      + QString::fromLatin1(signature.left(31).toBase64())));
    QVERIFY(!client.verifyServerFinal(QStringLiteral("e=invalid-proof")));
    QVERIFY(!client.verifyServerFinal(QString()));
    // A server without the verifier can only guess: one made from another pass fails too.
    const QHash<QString, ScramVerifier> impostor{
        {QStringLiteral("HQ"), ScramVerifier::make(QStringLiteral("q"), 4096)}};
    const Exchange fake = exchange(QStringLiteral("HQ"), QStringLiteral("p"), impostor);
    QCOMPARE(fake.final.outcome, ScramServer::Outcome::Refused);
    QVERIFY(!fake.serverVerified);
}

void tst_Scram::replayedOrAlteredClientFinalIsRefused_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("outcome");
    const auto refused = int(ScramServer::Outcome::Refused);
    const auto unknown = int(ScramServer::Outcome::UnknownOrganisation);
    const auto malformed = int(ScramServer::Outcome::Malformed);
    QTest::newRow("replayed in a new exchange") << "replay" << refused;
    QTest::newRow("one bit of the proof") << "proof-bit" << refused;
    QTest::newRow("nonce shortened") << "nonce" << refused;
    QTest::newRow("channel binding") << "binding" << refused;
    QTest::newRow("proof cut") << "proof-cut" << malformed;
    QTest::newRow("extension added") << "extension" << malformed;
}

void tst_Scram::replayedOrAlteredClientFinalIsRefused()
{
    QFETCH(QString, change);
    QFETCH(int, outcome);
    const QHash<QString, ScramVerifier> table{
        {QStringLiteral("HQ"), ScramVerifier::make(QStringLiteral("p"), 4096)}};

    // A good exchange, overheard.
    ScramClient client(QStringLiteral("HQ"), QStringLiteral("p"));
    ScramServer overheard(directoryOf(table), QByteArray(32, 'k'));
    const QString clientFirst = client.clientFirst();
    const QString clientFinal
        = client.clientFinal(overheard.serverFirst(clientFirst).value()).value();

    ScramServer server(directoryOf(table), QByteArray(32, 'k'));
    QString sent;
    if (change == QLatin1StringView("replay")) {
        // Same client-first, but the server's new nonce makes the old proof worthless.
        server.serverFirst(clientFirst).value();
        sent = clientFinal;
    } else {
        ScramServer &same = overheard;
        sent = clientFinal;
        if (change == QLatin1StringView("proof-bit")) {
            QByteArray proof
                = QByteArray::fromBase64(sent.section(QStringLiteral(",p="), 1).toLatin1());
            proof[0] = char(proof[0] ^ 0x80);
            sent = sent.section(QStringLiteral(",p="), 0, 0) + QStringLiteral(",p=")
                   + QString::fromLatin1(proof.toBase64());
        } else if (change == QLatin1StringView("nonce")) {
            const qsizetype at = sent.indexOf(QStringLiteral(",p="));
            sent.remove(at - 1, 1);
        } else if (change == QLatin1StringView("binding")) {
            sent.replace(QStringLiteral("c=biws"), QStringLiteral("c=eSws"));
        } else if (change == QLatin1StringView("proof-cut")) {
            sent.chop(4);
        } else if (change == QLatin1StringView("extension")) {
            sent.insert(sent.indexOf(QStringLiteral(",p=")), QStringLiteral(",x=1"));
        }
        QCOMPARE(int(same.serverFinal(sent).outcome), outcome);
        // An exchange takes one client-final only.
        QCOMPARE(same.serverFinal(clientFinal).outcome, ScramServer::Outcome::Malformed);
        return;
    }
    QCOMPARE(int(server.serverFinal(sent).outcome), outcome);
}

void tst_Scram::serverFirstRejectedByClient_data()
{
    QTest::addColumn<QString>("serverFirst");
    QTest::addColumn<QString>("reason");
    QTest::newRow("nonce not extended") << "r=N,s=c2FsdA==,i=4096"
                                        << "does not extend";
    QTest::newRow("nonce of another client") << "r=Mxyz,s=c2FsdA==,i=4096"
                                             << "does not extend";
    QTest::newRow("too few iterations") << "r=Nxyz,s=c2FsdA==,i=1"
                                        << "outside";
    QTest::newRow("absurd iterations") << "r=Nxyz,s=c2FsdA==,i=2000000000"
                                       << "outside";
    QTest::newRow("no salt") << "r=Nxyz,s=,i=4096"
                             << "salt";
    QTest::newRow("extension") << "m=x,r=Nxyz,s=c2FsdA==,i=4096"
                               << "form";
    QTest::newRow("error instead") << "e=other-error"
                                   << "form";
}

void tst_Scram::serverFirstRejectedByClient()
{
    QFETCH(QString, serverFirst);
    QFETCH(QString, reason);
    ScramClient client(QStringLiteral("HQ"), QStringLiteral("p"), {}, QStringLiteral("N"));
    const auto final = client.clientFinal(serverFirst);
    QVERIFY(!final);
    QVERIFY2(final.error().contains(reason), qPrintable(final.error()));
    QVERIFY(!client.verifyServerFinal(QStringLiteral("v=AAAA")));
}

void tst_Scram::clientFirstRejectedByServer_data()
{
    QTest::addColumn<QString>("clientFirst");
    QTest::newRow("channel binding wanted") << "p=tls-unique,,n=HQ,r=N";
    QTest::newRow("authorisation identity") << "n,a=admin,n=HQ,r=N";
    QTest::newRow("no header") << "n=HQ,r=N";
    QTest::newRow("bad escape") << "n,,n=H=41Q,r=N";
    QTest::newRow("empty name") << "n,,n=,r=N";
    QTest::newRow("comma in nonce") << "n,,n=HQ,r=N,x";
    QTest::newRow("space in nonce") << "n,,n=HQ,r=N N";
    QTest::newRow("no nonce") << "n,,n=HQ";
    QTest::newRow("reserved extension") << "n,,m=ext,n=HQ,r=N";
}

void tst_Scram::clientFirstRejectedByServer()
{
    QFETCH(QString, clientFirst);
    ScramServer server(directoryOf({}), QByteArray(32, 'k'));
    QVERIFY(!server.serverFirst(clientFirst));
    QCOMPARE(server.serverFinal(QStringLiteral("c=biws,r=N,p=AAAA")).outcome,
             ScramServer::Outcome::Malformed);
}

void tst_Scram::channelBindingTiesTheExchangeToTheCertificate()
{
    const QHash<QString, ScramVerifier> table{
        {QStringLiteral("HQ"),
         ScramVerifier::make(QStringLiteral("p"), QByteArray(16, 's'), 4096)}};
    const QByteArray servers(32, 'A');
    const QByteArray relays(32, 'B');
    const auto exchange = [&](const QByteArray &clientSees, const QByteArray &serverHas) {
        ScramClient client(QStringLiteral("HQ"), QStringLiteral("p"), clientSees);
        ScramServer server(directoryOf(table), QByteArray(32, 'k'), serverHas);
        const auto first = server.serverFirst(client.clientFirst());
        if (!first)
            return ScramServer::Final{ScramServer::Outcome::Malformed, {}, first.error()};
        const ScramServer::Final final
            = server.serverFinal(client.clientFinal(*first).value_or(QString()));
        if (final.outcome == ScramServer::Outcome::SignedOn
            && !client.verifyServerFinal(final.serverFinal))
            return ScramServer::Final{
                ScramServer::Outcome::Malformed, {}, QStringLiteral("server not verified")};
        return final;
    };
    QCOMPARE(ScramClient(QStringLiteral("HQ"), {}, servers, QStringLiteral("N")).clientFirst(),
             QStringLiteral("p=tls-server-end-point,,n=HQ,r=N"));
    QCOMPARE(exchange(servers, servers).outcome, ScramServer::Outcome::SignedOn);
    QCOMPARE(exchange({}, {}).outcome, ScramServer::Outcome::SignedOn);
    // A relay ending TLS with its own certificate passes on a binding that is not the server's.
    const ScramServer::Final relayed = exchange(relays, servers);
    QCOMPARE(relayed.outcome, ScramServer::Outcome::Refused);
    QVERIFY(relayed.reason.contains(QStringLiteral("channel binding")));
    // Over TLS the unbound exchange is not taken, nor "y,," (a client that thinks the server
    // cannot bind); without TLS a bound one is not either.
    QCOMPARE(exchange({}, servers).outcome, ScramServer::Outcome::Malformed);
    QCOMPARE(exchange(servers, {}).outcome, ScramServer::Outcome::Malformed);
    ScramServer tls(directoryOf(table), QByteArray(32, 'k'), servers);
    QVERIFY(!tls.serverFirst(QStringLiteral("y,,n=HQ,r=N")));
    QCOMPARE(tls.mechanism(), ScramServer::MechanismPlus);
}

void tst_Scram::bindingHashFollowsTheCertificate_data()
{
    QTest::addColumn<QString>("digest");
    QTest::addColumn<int>("algorithm");
    QTest::newRow("SHA-256") << "-sha256" << int(QCryptographicHash::Sha256);
    QTest::newRow("SHA-384") << "-sha384" << int(QCryptographicHash::Sha384);
    QTest::newRow("SHA-512") << "-sha512" << int(QCryptographicHash::Sha512);
}

void tst_Scram::bindingHashFollowsTheCertificate()
{
    QFETCH(QString, digest);
    QFETCH(int, algorithm);
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    QVERIFY2(!openssl.isEmpty(),
             "the openssl command is needed (scripts/install-deps.sh installs it)");
    QTemporaryDir dir;
    QProcess process;
    process.start(openssl,
                  {QStringLiteral("req"),
                   QStringLiteral("-x509"),
                   digest,
                   QStringLiteral("-newkey"),
                   QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"),
                   QStringLiteral("ec_paramgen_curve:prime256v1"),
                   QStringLiteral("-nodes"),
                   QStringLiteral("-keyout"),
                   dir.filePath(QStringLiteral("k.pem")),
                   QStringLiteral("-out"),
                   dir.filePath(QStringLiteral("c.pem")),
                   QStringLiteral("-days"),
                   QStringLiteral("1"),
                   QStringLiteral("-subj"),
                   QStringLiteral("/CN=binding")});
    QVERIFY(process.waitForFinished(30000) && process.exitCode() == 0);
    const QList<QSslCertificate> certificates
        = QSslCertificate::fromPath(dir.filePath(QStringLiteral("c.pem")));
    QCOMPARE(certificates.size(), 1);
    QCOMPARE(Scram::tlsServerEndPoint(certificates.first()),
             QCryptographicHash::hash(certificates.first().toDer(),
                                      QCryptographicHash::Algorithm(algorithm)));
}

void tst_Scram::throttleDelaysGrowAndLockOut()
{
    qint64 now = 1000000;
    SignOnThrottle::Settings settings;
    settings.firstDelayMs = 100;
    settings.maxDelayMs = 1000;
    settings.lockoutFailures = 6;
    settings.windowSeconds = 60;
    settings.lockoutSeconds = 30;
    SignOnThrottle throttle(settings, [&now] { return now; });
    const QHostAddress a(QStringLiteral("192.0.2.1"));
    const QHostAddress b(QStringLiteral("192.0.2.2"));

    QList<int> delays;
    for (int i = 0; i < 5; ++i)
        delays.append(throttle.recordFailure(a));
    QCOMPARE(delays, (QList<int>{100, 200, 400, 800, 1000}));
    QVERIFY(!throttle.isLocked(a));
    QCOMPARE(throttle.recordFailure(a), 1000);
    QVERIFY(throttle.isLocked(a));
    // The same address reached as IPv4-mapped IPv6 is the same address.
    QVERIFY(throttle.isLocked(QHostAddress(QStringLiteral("::ffff:192.0.2.1"))));
    QVERIFY(!throttle.isLocked(b));
    QCOMPARE(throttle.recordFailure(b), 100);

    now += 31 * 1000;
    QVERIFY(!throttle.isLocked(a));
    // After the window the count starts again.
    now += 60 * 1000;
    QCOMPARE(throttle.recordFailure(a), 100);
    QCOMPARE(throttle.recordFailure(b), 100);
}

void tst_Scram::throttleCountsOrganisationsAndPrefixes()
{
    qint64 now = 1000000;
    SignOnThrottle::Settings settings;
    settings.firstDelayMs = 100;
    settings.maxDelayMs = 1000;
    settings.lockoutFailures = 4;
    settings.windowSeconds = 60;
    settings.lockoutSeconds = 30;
    SignOnThrottle throttle(settings, [&now] { return now; });
    const QString hq = QStringLiteral("HQ");

    // Guesses at one organisation from many addresses lock the organisation, not the addresses.
    for (int i = 1; i <= 4; ++i)
        throttle.recordFailure(QHostAddress(QStringLiteral("192.0.2.%1").arg(i)), hq);
    QVERIFY(throttle.isLocked(QHostAddress(QStringLiteral("198.51.100.7")), hq));
    QVERIFY(
        !throttle.isLocked(QHostAddress(QStringLiteral("198.51.100.7")), QStringLiteral("Branch")));
    QVERIFY(!throttle.isLocked(QHostAddress(QStringLiteral("192.0.2.1"))));

    // Addresses of one IPv6 /64 are one source.
    for (int i = 1; i <= 4; ++i)
        throttle.recordFailure(QHostAddress(QStringLiteral("2001:db8:1:2::%1").arg(i)),
                               QStringLiteral("Org%1").arg(i));
    QVERIFY(throttle.isLocked(QHostAddress(QStringLiteral("2001:db8:1:2:ffff::9"))));
    QVERIFY(!throttle.isLocked(QHostAddress(QStringLiteral("2001:db8:1:3::1"))));

    // A success clears its own organisation's count, not the address's nor another's.
    const QHostAddress a(QStringLiteral("203.0.113.5"));
    throttle.recordFailure(a, QStringLiteral("Branch"));
    throttle.recordFailure(a, QStringLiteral("Branch"));
    throttle.recordFailure(a, QStringLiteral("Other"));
    throttle.recordSuccess(QStringLiteral("Other"));
    QVERIFY(!throttle.isLocked(a));
    QCOMPARE(throttle.recordFailure(a, QStringLiteral("Other")), 800); // the address's 4th
    QVERIFY(throttle.isLocked(a));
    throttle.recordSuccess(QStringLiteral("Branch"));
    QVERIFY(throttle.isLocked(a));
    QVERIFY(throttle.isLocked(QHostAddress(QStringLiteral("10.0.0.1")), hq));
}

void tst_Scram::throttleEvictsUnlockedEntriesFirst()
{
    qint64 now = 1000000;
    SignOnThrottle::Settings settings;
    settings.lockoutFailures = 2;
    SignOnThrottle throttle(settings, [&now] { return now; });
    const QHostAddress locked(QStringLiteral("192.0.2.1"));
    throttle.recordFailure(locked);
    throttle.recordFailure(locked);
    QVERIFY(throttle.isLocked(locked));
    // A flood of single failures from other addresses, each the oldest entry in its turn, does
    // not push the locked address out.
    for (quint32 i = 0; i < 70000; ++i) {
        now += 1;
        throttle.recordFailure(QHostAddress(quint32(0x0A000000) + i));
    }
    QVERIFY(throttle.trackedEntries() <= 65536);
    QVERIFY(throttle.isLocked(locked));
}

QTEST_GUILESS_MAIN(tst_Scram)
#include "tst_scram.moc"
