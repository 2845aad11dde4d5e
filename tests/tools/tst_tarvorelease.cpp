// tarvo-release as a publisher runs it: the key pair it makes, and its check of a release store.
#include "ReleaseStore.h"
#include "SigningKey.h"
#include "VerifyingKey.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Tarvo::Release;

namespace {
const QString Program = QStringLiteral(APPDIR "tarvo-release");

struct Outcome
{
    int code = -1;
    QString out;
    QString err;
};

Outcome run(const QStringList &arguments)
{
    QProcess process;
    process.start(Program, arguments);
    if (!process.waitForFinished(60000))
        return {-1, {}, QStringLiteral("timed out")};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}
} // namespace

class tst_TarvoRelease : public QObject
{
    Q_OBJECT

private slots:
    void keygenMakesAKeyOnlyItsOwnerReads();
    void verifyChecksEveryFile();
};

void tst_TarvoRelease::keygenMakesAKeyOnlyItsOwnerReads()
{
    QTemporaryDir dir;
    const QString keyFile = dir.filePath(QStringLiteral("release.pem"));
    const Outcome made = run({QStringLiteral("keygen"), keyFile});
    QVERIFY2(made.code == 0, qPrintable(made.err));
    QCOMPARE(QFile::permissions(keyFile)
                 & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                    | QFileDevice::WriteOther),
             QFileDevice::Permissions());
    // The text of an installation's key file is the public half of the key in the file, and
    // only that.
    static const QRegularExpression line(QStringLiteral("^([A-Za-z0-9+/=]+)\\n$"));
    const QRegularExpressionMatch match = line.match(made.out);
    QVERIFY2(match.hasMatch(), qPrintable(made.out));
    const auto key = SigningKey::fromPemFile(keyFile);
    QVERIFY(key);
    QCOMPARE(QByteArray::fromBase64(match.captured(1).toLatin1()), key->publicKey());
    const Outcome again
        = run({QStringLiteral("public-key"), QStringLiteral("--private-key"), keyFile});
    QCOMPARE(again.out, made.out);

    // An existing key is never overwritten.
    const Outcome overwrite = run({QStringLiteral("keygen"), keyFile});
    QCOMPARE(overwrite.code, 1);
    QCOMPARE(SigningKey::fromPemFile(keyFile)->publicKey(), key->publicKey());
}

void tst_TarvoRelease::verifyChecksEveryFile()
{
    QTemporaryDir dir;
    const auto key = SigningKey::generate();
    QVERIFY(key);
    const QString build = dir.filePath(QStringLiteral("build"));
    QVERIFY(QDir().mkpath(build));
    QFile program(build + QStringLiteral("/ZQDB.BPL"));
    QVERIFY(program.open(QIODevice::WriteOnly));
    program.write(QByteArray(100000, 'p'));
    program.close();
    const QString store = dir.filePath(QStringLiteral("store"));
    QVERIFY(ReleaseStore(store).publish(build, TVersion(QStringLiteral("1.0.0.2")), *key));
    const QStringList verify{QStringLiteral("verify"),
                             QStringLiteral("--store"),
                             store,
                             QStringLiteral("--public-key"),
                             QString::fromLatin1(key->publicKey().toBase64())};

    const Outcome good = run(verify);
    QVERIFY2(good.code == 0, qPrintable(good.err));
    // The program's file and the key file publish adds to every release.
    QVERIFY2(good.out.contains(QStringLiteral("1.0.0.2：签名和 2 个文件都正确")),
             qPrintable(good.out));
    QCOMPARE(run({QStringLiteral("list"), QStringLiteral("--store"), store}).out,
             QStringLiteral("1.0.0.2\n"));

    QFile stored(store + QStringLiteral("/1.0.0.2/files/ZQDB.BPL"));
    QVERIFY(stored.open(QIODevice::ReadWrite) && stored.seek(54321));
    stored.write("q");
    stored.close();
    const Outcome bad = run(verify);
    QCOMPARE(bad.code, 1);
    QVERIFY2(bad.err.contains(QStringLiteral("ZQDB.BPL")), qPrintable(bad.err));

    // Under another site's key the signature is what fails.
    const Outcome otherKey
        = run({QStringLiteral("verify"),
               QStringLiteral("--store"),
               store,
               QStringLiteral("--public-key"),
               QString::fromLatin1(SigningKey::generate()->publicKey().toBase64())});
    QCOMPARE(otherKey.code, 1);
    QVERIFY2(otherKey.err.contains(QStringLiteral("签名不正确")), qPrintable(otherKey.err));
}

QTEST_GUILESS_MAIN(tst_TarvoRelease)
#include "tst_tarvorelease.moc"
