// The stored password codes (users' FSID, the catalogue's FPassWord) against a user of the
// middle tier, who can read every FSID and knows his own password.
#include "StringCodec.h"

#include <QTest>

using Tarvo::StringCodec;

class tst_PasswordCodec : public QObject
{
    Q_OBJECT

private slots:
    void ownPasswordRevealsNoOther_data();
    void ownPasswordRevealsNoOther();
    void changedCharacterIsDetected_data();
    void changedCharacterIsDetected();
};

namespace {
const QByteArray kSiteKey = StringCodec::generateSiteKey();

bool isBase64Url(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')
           || c == u'-' || c == u'_';
}

// The bytes a code carries, as an attacker reads them: the base64url text, whatever marks it.
QByteArray bytesOf(const QString &code)
{
    QString text = code;
    text.removeIf([](QChar c) { return !isBase64Url(c); });
    return QByteArray::fromBase64(text.toLatin1(),
                                  QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray xored(const QByteArray &a, const QByteArray &b)
{
    QByteArray out(qMin(a.size(), b.size()), Qt::Uninitialized);
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i] = char(a.at(i) ^ b.at(i));
    return out;
}
} // namespace

void tst_PasswordCodec::ownPasswordRevealsNoOther_data()
{
    QTest::addColumn<QString>("own");
    QTest::addColumn<QString>("other");
    QTest::newRow("short") << QStringLiteral("pw1") << QStringLiteral("abc");
    QTest::newRow("ten characters") << QStringLiteral("alice-pw-1") << QStringLiteral("B0b$secret");
    QTest::newRow("twenty characters, the longest a catalogue password may be")
        << QStringLiteral("sa-password-of-2024") + QLatin1Char('!')
        << QStringLiteral("another-login-Pass99");
    QTest::newRow("chinese") << QStringLiteral("我的密码") << QStringLiteral("他的密码");
}

void tst_PasswordCodec::ownPasswordRevealsNoOther()
{
    QFETCH(QString, own);
    QFETCH(QString, other);
    QCOMPARE(own.toUtf8().size(), other.toUtf8().size());
    const StringCodec codec(kSiteKey);
    const QString ownCode = codec.encode(own);
    const QString otherCode = codec.encode(other);

    // Whatever of the code is not the password is the same for both codes when they share a
    // keystream: XOR out one's own password, XOR in the other's code.
    const QByteArray ownBytes = bytesOf(ownCode);
    const QByteArray otherBytes = bytesOf(otherCode);
    const qsizetype n = own.toUtf8().size();
    QVERIFY(ownBytes.size() >= n && otherBytes.size() == ownBytes.size());
    const QByteArray stream = xored(ownBytes.right(n), own.toUtf8());
    const QByteArray guess = xored(otherBytes.right(n), stream);
    QVERIFY2(guess != other.toUtf8(), "one's own password and the codes reveal the other password");
    // Nor a good part of it: no more bytes right than chance gives.
    int right = 0;
    for (qsizetype i = 0; i < n; ++i)
        right += guess.at(i) == other.toUtf8().at(i);
    QVERIFY2(right <= n / 4,
             qPrintable(QStringLiteral("%1 of %2 bytes of the other password").arg(right).arg(n)));
    // And the same holds from the front of the code.
    QVERIFY(xored(otherBytes.left(n), xored(ownBytes.left(n), own.toUtf8())) != other.toUtf8());
}

void tst_PasswordCodec::changedCharacterIsDetected_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("password") << QStringLiteral("s3cret-Passw0rd");
    QTest::newRow("one character") << QStringLiteral("x");
    QTest::newRow("chinese") << QStringLiteral("密码");
}

void tst_PasswordCodec::changedCharacterIsDetected()
{
    QFETCH(QString, text);
    const StringCodec codec(kSiteKey);
    const QString code = codec.encode(text);
    QCOMPARE(codec.decode(code), text);
    // Every character, changed to each of a few others: decoding gives nothing, never a text.
    for (qsizetype i = 0; i < code.size(); ++i) {
        for (const QChar replacement : {u'A', u'b', u'7', u'-', u'_'}) {
            if (code.at(i) == replacement)
                continue;
            QString changed = code;
            changed[i] = replacement;
            QVERIFY2(codec.decode(changed).isEmpty(),
                     qPrintable(QStringLiteral("%1 with character %2 changed decodes to “%3”")
                                    .arg(code, QString::number(i), codec.decode(changed))));
        }
    }
    // Cut short or lengthened, too.
    QVERIFY(codec.decode(code.chopped(1)).isEmpty());
    QVERIFY(codec.decode(code + QLatin1Char('A')).isEmpty());
}

QTEST_GUILESS_MAIN(tst_PasswordCodec)
#include "tst_passwordcodec.moc"
