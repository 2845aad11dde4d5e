// The signed manifest: what a workstation accepts and what it refuses before it acts on any
// field of a release.
#include "ReleaseManifest.h"
#include "SignedManifest.h"
#include "SigningKey.h"
#include "VerifyingKey.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Tarvo::Release;
using Kind = UpgradeError::Kind;

Q_DECLARE_METATYPE(Tarvo::Release::UpgradeError::Kind)

namespace {
ReleaseFile fileOf(const QString &path, const QByteArray &content, bool executable = false)
{
    return {path,
            content.size(),
            QCryptographicHash::hash(content, QCryptographicHash::Sha256),
            executable};
}

ReleaseManifest sampleManifest()
{
    return ReleaseManifest(TVersion(QStringLiteral("1.0.0.2")),
                           {fileOf(QStringLiteral("Tarvo"), "program", true),
                            fileOf(QStringLiteral("ZQDB.BPL"), "package"),
                            fileOf(QStringLiteral("translations/中文.qm"), "texts")});
}

// A manifest text with `files` as its file list, everything else valid.
QByteArray manifestWith(const QByteArray &files,
                        const QByteArray &version = "1.0.0.2",
                        const QByteArray &extra = {})
{
    return R"({"format": 1, "product": "Tarvo", "version": ")" + version + R"(", "files": )" + files
           + extra + "}";
}

const QByteArray kHash = QByteArray(64, 'a');
} // namespace

class tst_ReleaseSignature : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void signedManifestRoundTrip();
    void refusedSignatures_data();
    void refusedSignatures();
    void signedButInvalidManifest_data();
    void signedButInvalidManifest();
    void privateKeyFile();
    void openSslAgrees();
    void publicKeyOfTheInstallation_data();
    void publicKeyOfTheInstallation();

private:
    SigningKey m_key;
    VerifyingKey m_public;
};

void tst_ReleaseSignature::initTestCase()
{
    Tarvo::Result<SigningKey> key = SigningKey::generate();
    QVERIFY2(key, qPrintable(Tarvo::errorOf(key)));
    m_key = *std::move(key);
    m_public = *VerifyingKey::fromRaw(m_key.publicKey());
}

void tst_ReleaseSignature::signedManifestRoundTrip()
{
    const ReleaseManifest manifest = sampleManifest();
    SignedManifest signedManifest{manifest.toJson(), *m_key.sign(manifest.toJson())};
    QCOMPARE(signedManifest.signature.size(), 64);

    const UpgradeResult<ReleaseManifest> verified = m_public.verified(signedManifest);
    QVERIFY2(verified, qPrintable(verified ? QString() : verified.error().message));
    QCOMPARE(verified->version(), TVersion(QStringLiteral("1.0.0.2")));
    QCOMPARE(verified->files(), manifest.files());
    QCOMPARE(verified->totalSize(), 7 + 7 + 5);

    // The signature survives the trip through its file.
    const QByteArray text = signedManifest.signatureFileText();
    QCOMPARE(SignedManifest::signatureFromFileText(text), signedManifest.signature);
}

void tst_ReleaseSignature::refusedSignatures_data()
{
    QTest::addColumn<int>("alteredManifestByte");      // -1: none
    QTest::addColumn<QByteArray>("signatureFileText"); // empty: the right signature
    QTest::addColumn<bool>("otherKey");
    QTest::addColumn<Kind>("kind");

    const QByteArray json = sampleManifest().toJson();
    const int versionDigit = int(json.indexOf("1.0.0.2")) + 6;
    const int hashDigit = int(json.indexOf("\"sha256\": \"")) + 11;
    QTest::newRow("manifest: the version raised")
        << versionDigit << QByteArray() << false << Kind::SignatureInvalid;
    QTest::newRow("manifest: a file's hash")
        << hashDigit << QByteArray() << false << Kind::SignatureInvalid;
    QTest::newRow("manifest: a blank added at the end")
        << int(json.size()) << QByteArray() << false << Kind::SignatureInvalid;
    QTest::newRow("signed by another key") << -1 << QByteArray() << true << Kind::SignatureInvalid;
    QTest::newRow("no signature") << -1 << QByteArray("\n") << false << Kind::Unsigned;
    QTest::newRow("signature not base64")
        << -1 << QByteArray("not a signature!\n") << false << Kind::SignatureInvalid;
    QTest::newRow("signature cut short")
        << -1 << QByteArray(63, 'A').toBase64() << false << Kind::SignatureInvalid;
    QTest::newRow("signature of zeros")
        << -1 << QByteArray(64, '\0').toBase64() << false << Kind::SignatureInvalid;
}

void tst_ReleaseSignature::refusedSignatures()
{
    QFETCH(int, alteredManifestByte);
    QFETCH(QByteArray, signatureFileText);
    QFETCH(bool, otherKey);
    QFETCH(Kind, kind);

    SignedManifest signedManifest;
    signedManifest.manifest = sampleManifest().toJson();
    if (otherKey)
        signedManifest.signature = *SigningKey::generate()->sign(signedManifest.manifest);
    else
        signedManifest.signature = *m_key.sign(signedManifest.manifest);
    if (!signatureFileText.isEmpty())
        signedManifest.signature = SignedManifest::signatureFromFileText(signatureFileText);
    if (alteredManifestByte == signedManifest.manifest.size())
        signedManifest.manifest.append(' ');
    else if (alteredManifestByte >= 0)
        signedManifest.manifest[alteredManifestByte]
            = char(signedManifest.manifest.at(alteredManifestByte) + 1);

    const UpgradeResult<ReleaseManifest> verified = m_public.verified(signedManifest);
    QVERIFY(!verified);
    QCOMPARE(verified.error().kind, kind);
    QVERIFY(!verified.error().message.isEmpty());
}

void tst_ReleaseSignature::signedButInvalidManifest_data()
{
    QTest::addColumn<QByteArray>("manifest");
    const auto file = [](const QByteArray &path,
                         const QByteArray &rest
                         = R"("size": 1, "sha256": ")" + kHash + R"(", "executable": false)") {
        return R"([{"path": ")" + path + R"(", )" + rest + "}]";
    };
    QTest::newRow("not JSON") << QByteArray("{\"format\": 1,");
    QTest::newRow("an array") << QByteArray("[1, 2]");
    QTest::newRow("format 2") << QByteArray(
        manifestWith(file("a")).replace("\"format\": 1", "\"format\": 2"));
    QTest::newRow("another product")
        << QByteArray(manifestWith(file("a")).replace("\"Tarvo\"", "\"Other\""));
    QTest::newRow("version of three parts") << manifestWith(file("a"), "1.0.2");
    QTest::newRow("version of five parts") << manifestWith(file("a"), "1.0.0.2.1");
    QTest::newRow("version with a letter") << manifestWith(file("a"), "1.0.0.2a");
    QTest::newRow("unknown field") << manifestWith(file("a"), "1.0.0.2", R"(, "run": "rm -rf /")");
    QTest::newRow("no files") << manifestWith("[]");
    QTest::newRow("parent folder") << manifestWith(file("../evil"));
    QTest::newRow("parent folder inside") << manifestWith(file("sub/../../evil"));
    QTest::newRow("absolute path") << manifestWith(file("/etc/passwd"));
    QTest::newRow("backslash") << manifestWith(file("..\\\\evil"));
    QTest::newRow("drive letter") << manifestWith(file("C:evil"));
    QTest::newRow("empty part") << manifestWith(file("a//b"));
    QTest::newRow("trailing dot") << manifestWith(file("Tarvo."));
    QTest::newRow("site configuration") << manifestWith(file("Tarvo.ini"));
    QTest::newRow("site data, other case") << manifestWith(file("data/master.db"));
    QTest::newRow("login profile") << manifestWith(file("Profile/Account.dat"));
    QTest::newRow("the installed record") << manifestWith(file("Release.manifest"));
    QTest::newRow("a file twice, other case") << manifestWith(
        R"([{"path": "A.BPL", "size": 1, "sha256": ")" + kHash + R"(", "executable": false},
            {"path": "a.bpl", "size": 1, "sha256": ")"
        + kHash + R"(", "executable": false}])");
    QTest::newRow("negative size") << manifestWith(
        file("a", R"("size": -1, "sha256": ")" + kHash + R"(", "executable": false)"));
    QTest::newRow("fractional size") << manifestWith(
        file("a", R"("size": 1.5, "sha256": ")" + kHash + R"(", "executable": false)"));
    QTest::newRow("size as text") << manifestWith(
        file("a", R"("size": "1", "sha256": ")" + kHash + R"(", "executable": false)"));
    QTest::newRow("short hash") << manifestWith(
        file("a", R"("size": 1, "sha256": "abc", "executable": false)"));
    QTest::newRow("upper-case hash") << manifestWith(
        file("a", R"("size": 1, "sha256": ")" + kHash.toUpper() + R"(", "executable": false)"));
    QTest::newRow("no executable flag")
        << manifestWith(file("a", R"("size": 1, "sha256": ")" + kHash + R"(")"));
}

void tst_ReleaseSignature::signedButInvalidManifest()
{
    QFETCH(QByteArray, manifest);
    const SignedManifest signedManifest{manifest, *m_key.sign(manifest)};
    const UpgradeResult<ReleaseManifest> verified = m_public.verified(signedManifest);
    QVERIFY(!verified);
    QCOMPARE(verified.error().kind, Kind::ManifestInvalid);

    // The same form with a valid file list is accepted: the row's fault is what is refused.
    const QByteArray valid = manifestWith(R"([{"path": "sub/a", "size": 1, "sha256": ")" + kHash
                                          + R"(", "executable": false}])");
    QVERIFY(m_public.verified(SignedManifest{valid, *m_key.sign(valid)}).has_value());
}

void tst_ReleaseSignature::privateKeyFile()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("release.pem"));
    QVERIFY(m_key.writePemFile(file));
    QCOMPARE(QFile::permissions(file) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Never over an existing key.
    QVERIFY(!m_key.writePemFile(file));

    Tarvo::Result<SigningKey> read = SigningKey::fromPemFile(file);
    QVERIFY2(read, qPrintable(Tarvo::errorOf(read)));
    QCOMPARE(read->publicKey(), m_key.publicKey());
    const QByteArray message = "manifest";
    QVERIFY(m_public.verify(message, *read->sign(message)));

    QFile junk(dir.filePath(QStringLiteral("junk.pem")));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n");
    junk.close();
    QVERIFY(!SigningKey::fromPemFile(junk.fileName()));
    QVERIFY(!SigningKey::fromPemFile(dir.filePath(QStringLiteral("missing.pem"))));
}

// Keys and signatures are plain Ed25519: the openssl command makes and checks the same.
void tst_ReleaseSignature::openSslAgrees()
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        QSKIP("the openssl command is not installed");
    QTemporaryDir dir;
    const auto run = [&](const QStringList &arguments) {
        QProcess process;
        process.setWorkingDirectory(dir.path());
        process.start(openssl, arguments);
        return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit
               && process.exitCode() == 0;
    };
    // A key made by openssl signs for us ...
    QVERIFY(run({QStringLiteral("genpkey"),
                 QStringLiteral("-algorithm"),
                 QStringLiteral("ed25519"),
                 QStringLiteral("-out"),
                 QStringLiteral("theirs.pem")}));
    Tarvo::Result<SigningKey> theirs
        = SigningKey::fromPemFile(dir.filePath(QStringLiteral("theirs.pem")));
    QVERIFY2(theirs, qPrintable(Tarvo::errorOf(theirs)));
    const QByteArray message = sampleManifest().toJson();
    QVERIFY(VerifyingKey::fromRaw(theirs->publicKey())->verify(message, *theirs->sign(message)));

    // ... and openssl accepts our signature under our public key.
    QFile messageFile(dir.filePath(QStringLiteral("message")));
    QFile signatureFile(dir.filePath(QStringLiteral("signature")));
    QVERIFY(messageFile.open(QIODevice::WriteOnly) && signatureFile.open(QIODevice::WriteOnly));
    messageFile.write(message);
    signatureFile.write(*m_key.sign(message));
    messageFile.close();
    signatureFile.close();
    QVERIFY(m_key.writePemFile(dir.filePath(QStringLiteral("ours.pem"))));
    QVERIFY(run({QStringLiteral("pkey"),
                 QStringLiteral("-in"),
                 QStringLiteral("ours.pem"),
                 QStringLiteral("-pubout"),
                 QStringLiteral("-out"),
                 QStringLiteral("ours.pub")}));
    const QStringList verify{QStringLiteral("pkeyutl"),
                             QStringLiteral("-verify"),
                             QStringLiteral("-pubin"),
                             QStringLiteral("-inkey"),
                             QStringLiteral("ours.pub"),
                             QStringLiteral("-rawin"),
                             QStringLiteral("-in"),
                             QStringLiteral("message"),
                             QStringLiteral("-sigfile"),
                             QStringLiteral("signature")};
    QVERIFY(run(verify));
    // The check is real: one changed byte and openssl refuses too.
    QVERIFY(messageFile.open(QIODevice::ReadWrite));
    messageFile.seek(10);
    messageFile.write("X");
    messageFile.close();
    QVERIFY(!run(verify));
}

void tst_ReleaseSignature::publicKeyOfTheInstallation_data()
{
    QTest::addColumn<QByteArray>("keyFile"); // null: no key file
    QTest::addColumn<QString>("configuration");
    QTest::addColumn<bool>("accepted");
    const QByteArray key = QByteArray(32, '\x5a').toBase64();
    const QString otherKey = QString::fromLatin1(QByteArray(32, 'o').toBase64());
    QTest::newRow("the key") << key + '\n' << QString() << true;
    QTest::newRow("blanks and a Windows line end") << "  " + key + "\r\n" << QString() << true;
    // The site's shared configuration has no say in it, neither beside the key file nor alone.
    QTest::newRow("another key in Tarvo.ini")
        << key + '\n'
        << QStringLiteral("[Release]\nPublicKey=") + otherKey << true;
    QTest::newRow("a key only in Tarvo.ini")
        << QByteArray() << QStringLiteral("[Release]\nPublicKey=") + otherKey << false;
    QTest::newRow("empty") << QByteArray("") << QString() << false;
    QTest::newRow("not base64") << QByteArray("#not-a-key#\n") << QString() << false;
    QTest::newRow("31 bytes") << QByteArray(31, 'k').toBase64() << QString() << false;
    QTest::newRow("two keys") << key + '\n' + key << QString() << false;
}

void tst_ReleaseSignature::publicKeyOfTheInstallation()
{
    QFETCH(QByteArray, keyFile);
    QFETCH(QString, configuration);
    QFETCH(bool, accepted);
    QTemporaryDir dir;
    const auto write = [&dir](const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    if (!keyFile.isNull())
        QVERIFY(write(QStringLiteral("ReleaseKey.pub"), keyFile));
    QVERIFY(write(QStringLiteral("Tarvo.ini"), configuration.toUtf8() + '\n'));
    const UpgradeResult<VerifyingKey> key = VerifyingKey::fromInstallation(dir.path());
    QCOMPARE(key.has_value(), accepted);
    if (accepted)
        QCOMPARE(key->raw(), QByteArray(32, '\x5a'));
    else
        QCOMPARE(key.error().kind, Kind::NotConfigured);
}

QTEST_GUILESS_MAIN(tst_ReleaseSignature)
#include "tst_releasesignature.moc"
