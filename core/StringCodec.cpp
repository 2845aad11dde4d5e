#include "StringCodec.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QtEndian>

namespace Tarvo {

namespace {
constexpr auto kBase64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
constexpr qsizetype kIvSize = 16;

QByteArray hmac(const QByteArray &key, const QByteArray &data)
{
    return QMessageAuthenticationCode::hash(data, key, QCryptographicHash::Sha256);
}

QByteArray bigEndian(quint32 value)
{
    const quint32 big = qToBigEndian(value);
    return QByteArray(reinterpret_cast<const char *>(&big), sizeof big);
}

void xorInto(QByteArray &bytes, const QByteArray &stream)
{
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(bytes.at(i) ^ stream.at(i));
}

bool isBase64UrlCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')
           || u == u'-' || u == u'_';
}

std::optional<QByteArray> fromBase64Url(QStringView text)
{
    const auto result = QByteArray::fromBase64Encoding(
        text.toLatin1(), kBase64 | QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return result.decoded;
}
} // namespace

StringCodec::StringCodec(QByteArray siteKey)
    : m_key(std::move(siteKey))
    // Two keys of their own: the IV must reveal nothing of the stream that hides the text.
    , m_ivKey(hmac(m_key, QByteArrayLiteral("tarvo-password-2 iv")))
    , m_streamKey(hmac(m_key, QByteArrayLiteral("tarvo-password-2 stream")))
{}

QByteArray StringCodec::syntheticIv(const QByteArray &text) const
{
    return hmac(m_ivKey, text).left(kIvSize);
}

QByteArray StringCodec::stream(const QByteArray &iv, qsizetype length) const
{
    QByteArray bytes;
    for (quint32 block = 0; bytes.size() < length; ++block)
        bytes += hmac(m_streamKey, iv + bigEndian(block));
    bytes.truncate(length);
    return bytes;
}

QString StringCodec::encode(const QString &text) const
{
    if (text.isEmpty())
        return {};
    QByteArray bytes = text.toUtf8();
    const QByteArray iv = syntheticIv(bytes);
    xorInto(bytes, stream(iv, bytes.size()));
    return QChar(Marker) + QString::fromLatin1((iv + bytes).toBase64(kBase64)) + QChar(Marker);
}

std::optional<QString> StringCodec::tryDecode(const QString &code) const
{
    switch (formOf(code)) {
    case Form::Empty:
        return QString();
    case Form::Invalid:
        return std::nullopt;
    case Form::Legacy: {
        std::optional<QByteArray> bytes = fromBase64Url(code);
        if (!bytes)
            return std::nullopt;
        xorInto(*bytes, legacyKeystream(bytes->size()));
        // Codes of this form were always made from text, so anything else is no code of ours
        // (without a MAC this is all that can be checked).
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8(*bytes);
        if (utf8.hasError())
            return std::nullopt;
        return text;
    }
    case Form::Current:
        break;
    }
    const std::optional<QByteArray> decoded
        = fromBase64Url(QStringView(code).sliced(1, code.size() - 2));
    if (!decoded || decoded->size() <= kIvSize)
        return std::nullopt;
    const QByteArray iv = decoded->left(kIvSize);
    QByteArray bytes = decoded->mid(kIvSize);
    xorInto(bytes, stream(iv, bytes.size()));
    // The IV is the text's own MAC: any changed bit of IV or ciphertext shows here. Encoding
    // again also refuses the spellings base64 lets through for the same bytes (unused low bits
    // of the last character).
    const QString text = QString::fromUtf8(bytes);
    if (syntheticIv(bytes) != iv || encode(text) != code)
        return std::nullopt;
    return text;
}

QString StringCodec::decode(const QString &code) const
{
    return tryDecode(code).value_or(QString());
}

QByteArray StringCodec::legacyKeystream(qsizetype length) const
{
    QByteArray bytes;
    for (quint32 block = 0; bytes.size() < length; ++block) {
        QMessageAuthenticationCode mac(QCryptographicHash::Sha256, m_key);
        mac.addData(QByteArrayLiteral("tarvo-password"));
        mac.addData(bigEndian(quint32(length)));
        mac.addData(bigEndian(block));
        bytes += mac.result();
    }
    bytes.truncate(length);
    return bytes;
}

QString StringCodec::encodeLegacy(const QString &text) const
{
    QByteArray bytes = text.toUtf8();
    xorInto(bytes, legacyKeystream(bytes.size()));
    return QString::fromLatin1(bytes.toBase64(kBase64));
}

StringCodec::Form StringCodec::formOf(const QString &code)
{
    if (code.isEmpty())
        return Form::Empty;
    // A marker at both ends: no change of one character turns a code of this form into one of
    // the earlier form, which has no MAC.
    const bool current
        = code.size() > 2 && code.front() == QChar(Marker) && code.back() == QChar(Marker);
    const qsizetype inner = current ? 1 : 0;
    for (qsizetype i = inner; i < code.size() - inner; ++i) {
        if (!isBase64UrlCharacter(code.at(i)))
            return Form::Invalid;
    }
    return current ? Form::Current : Form::Legacy;
}

int StringCodec::encodedLength(const QString &text)
{
    const qsizetype n = text.toUtf8().size();
    if (n == 0)
        return 0;
    return int(2 + ((kIvSize + n) * 4 + 2) / 3);
}

QByteArray StringCodec::generateSiteKey()
{
    QByteArray key(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(key.begin(), key.end());
    return key.toHex();
}

} // namespace Tarvo
