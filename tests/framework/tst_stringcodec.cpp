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

Q_DECLARE_METATYPE(StringCodec::Form)

class tst_StringCodec : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void deterministic();
    void keyChangesOutput();
    void decodeRejectsGarbage();
    void earlierFormStillDecodes_data();
    void earlierFormStillDecodes();
    void formsToldApart_data();
    void formsToldApart();
    void catalogueWidthHoldsTwentyBytes();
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

void tst_StringCodec::earlierFormStillDecodes_data()
{
    QTest::addColumn<QString>("code"); // as the earlier version of the program stored it
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << QStringLiteral("pcUA_66D") << QStringLiteral("secret");
    QTest::newRow("chinese") << QStringLiteral("7VU-asktVmhx") << QStringLiteral("密码123");
    QTest::newRow("empty") << QString() << QString();
}

void tst_StringCodec::earlierFormStillDecodes()
{
    QFETCH(QString, code);
    QFETCH(QString, text);
    const StringCodec codec(kKey);
    QCOMPARE(codec.tryDecode(code), std::optional<QString>(text));
    QCOMPARE(codec.encodeLegacy(text), code);
    // Written again, it takes the present form, and never the earlier one.
    const QString rewritten = codec.encode(text);
    QCOMPARE(codec.decode(rewritten), text);
    if (!text.isEmpty()) {
        QCOMPARE(StringCodec::formOf(code), StringCodec::Form::Legacy);
        QCOMPARE(StringCodec::formOf(rewritten), StringCodec::Form::Current);
        QVERIFY(rewritten != code);
    }
}

void tst_StringCodec::formsToldApart_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<StringCodec::Form>("form");
    QTest::newRow("empty") << QString() << StringCodec::Form::Empty;
    QTest::newRow("earlier") << QStringLiteral("pcUA_66D") << StringCodec::Form::Legacy;
    QTest::newRow("present") << QStringLiteral("~pcUA_66D~") << StringCodec::Form::Current;
    QTest::newRow("one marker only") << QStringLiteral("~pcUA_66D") << StringCodec::Form::Invalid;
    QTest::newRow("the other marker only")
        << QStringLiteral("pcUA_66D~") << StringCodec::Form::Invalid;
    QTest::newRow("markers only") << QStringLiteral("~~") << StringCodec::Form::Invalid;
    QTest::newRow("a marker inside") << QStringLiteral("~pc~A_66D~") << StringCodec::Form::Invalid;
    QTest::newRow("a settings string")
        << QStringLiteral("Data Source=(local);User ID=sa") << StringCodec::Form::Invalid;
    QTest::newRow("padding") << QStringLiteral("pcUA_66D==") << StringCodec::Form::Invalid;
}

void tst_StringCodec::formsToldApart()
{
    QFETCH(QString, code);
    QFETCH(StringCodec::Form, form);
    QCOMPARE(StringCodec::formOf(code), form);
    if (form == StringCodec::Form::Invalid)
        QVERIFY(!StringCodec(kKey).tryDecode(code).has_value());
}

void tst_StringCodec::catalogueWidthHoldsTwentyBytes()
{
    // The catalogue's FPassWord is varchar(50): every password of up to 20 ASCII characters
    // fits, and encodedLength() tells the writers when one does not.
    const StringCodec codec(kKey);
    for (int n = 1; n <= 21; ++n) {
        const QString password(n, QLatin1Char('p'));
        QCOMPARE(codec.encode(password).size(), StringCodec::encodedLength(password));
        QCOMPARE(StringCodec::encodedLength(password) <= 50, n <= 20);
    }
    QCOMPARE(StringCodec::encodedLength(QStringLiteral("密码")),
             codec.encode(QStringLiteral("密码")).size());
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
