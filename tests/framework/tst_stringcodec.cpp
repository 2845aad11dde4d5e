#include "Global.h"
#include "PasswordEncoding.h"
#include "StringCodec.h"
#include "ZQApplication.h"
#include "ZQConfiguration.h"
#include "ZQException.h"

#include <QTemporaryDir>
#include <QTest>

using Tarvo::StringCodec;
using Tarvo::ZQException;

class tst_StringCodec : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void deterministic();
    void keyChangesOutput();
    void decodeRejectsGarbage();
    void siteKeyComesFromConfiguration();
    void noBuiltInKey();
};

static const QByteArray kKey = QByteArrayLiteral("00112233445566778899aabbccddeeff");

void tst_StringCodec::roundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("ascii") << QStringLiteral("secret");
    QTest::newRow("blanks kept") << QStringLiteral("  padded  ");
    QTest::newRow("quote") << QStringLiteral("O'Brien''s");
    QTest::newRow("chinese") << QStringLiteral("密码123");
    QTest::newRow("long") << QString(200, QLatin1Char('x'));
}

void tst_StringCodec::roundTrip()
{
    QFETCH(QString, text);
    const StringCodec codec(kKey);
    const QString code = codec.encode(text);
    QCOMPARE(codec.decode(code), text);
    QCOMPARE(code.size(), StringCodec::encodedLength(text));
    for (QChar c : code) {
        QVERIFY2(c.unicode() < 128, "encoded text must be ASCII");
        QVERIFY2(c != QLatin1Char('\''), "encoded text must not need quoting");
    }
    if (!text.isEmpty())
        QVERIFY(code != text);
}

void tst_StringCodec::deterministic()
{
    // The user query compares the stored code in SQL, so equal input must give equal code.
    QCOMPARE(StringCodec(kKey).encode(QStringLiteral("abc")),
             StringCodec(kKey).encode(QStringLiteral("abc")));
    QVERIFY(StringCodec(kKey).encode(QStringLiteral("abc"))
            != StringCodec(kKey).encode(QStringLiteral("abd")));
}

void tst_StringCodec::keyChangesOutput()
{
    const StringCodec a(kKey);
    const StringCodec b(QByteArrayLiteral("ffeeddccbbaa99887766554433221100"));
    const QString text = QStringLiteral("password");
    QVERIFY(a.encode(text) != b.encode(text));
    QVERIFY(b.decode(a.encode(text)) != text);
}

void tst_StringCodec::decodeRejectsGarbage()
{
    const StringCodec codec(kKey);
    QCOMPARE(codec.decode(QStringLiteral("not base64 ***")), QString());
}

void tst_StringCodec::siteKeyComesFromConfiguration()
{
    QTemporaryDir first;
    QTemporaryDir second;
    ZQApplication::Initialize(first.path());
    const QByteArray firstKey = Global().GetConfiguration().siteKey();
    const QString firstCode = EncodeString(QStringLiteral("password"));
    QCOMPARE(DecodeString(firstCode), QStringLiteral("password"));
    ZQApplication::Finalize();

    // A new installation gets a key of its own.
    ZQApplication::Initialize(second.path());
    QVERIFY(Global().GetConfiguration().siteKey() != firstKey);
    QVERIFY(EncodeString(QStringLiteral("password")) != firstCode);
    ZQApplication::Finalize();

    // The same installation keeps its key across runs.
    ZQApplication::Initialize(first.path());
    QCOMPARE(Global().GetConfiguration().siteKey(), firstKey);
    QCOMPARE(EncodeString(QStringLiteral("password")), firstCode);
    ZQApplication::Finalize();
}

void tst_StringCodec::noBuiltInKey()
{
    // Without a site key nothing can be encoded: there is no key to fall back on.
    QTemporaryDir dir;
    TZQConfiguration configuration(dir.filePath(QStringLiteral("Tarvo.ini")));
    QVERIFY_THROWS_EXCEPTION(ZQException, configuration.siteKey());
    configuration.ensureSiteKey();
    QCOMPARE(configuration.siteKey().size(), 64);
}

QTEST_GUILESS_MAIN(tst_StringCodec)
#include "tst_stringcodec.moc"
