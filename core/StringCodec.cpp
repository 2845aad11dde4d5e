#include "StringCodec.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QtEndian>

namespace Tarvo {

namespace {
constexpr auto kBase64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
}

StringCodec::StringCodec(QByteArray siteKey)
    : m_key(std::move(siteKey))
{}

QByteArray StringCodec::keystream(int length) const
{
    QByteArray stream;
    for (quint32 block = 0; stream.size() < length; ++block) {
        QMessageAuthenticationCode mac(QCryptographicHash::Sha256, m_key);
        mac.addData(QByteArrayLiteral("tarvo-password"));
        const quint32 fields[2] = {qToBigEndian(quint32(length)), qToBigEndian(block)};
        mac.addData(reinterpret_cast<const char *>(fields), sizeof fields);
        stream += mac.result();
    }
    stream.truncate(length);
    return stream;
}

QString StringCodec::encode(const QString &text) const
{
    QByteArray bytes = text.toUtf8();
    const QByteArray stream = keystream(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(bytes.at(i) ^ stream.at(i));
    return QString::fromLatin1(bytes.toBase64(kBase64));
}

QString StringCodec::decode(const QString &code) const
{
    const auto result = QByteArray::fromBase64Encoding(code.toLatin1(),
                                                       kBase64 | QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return {};
    QByteArray bytes = result.decoded;
    const QByteArray stream = keystream(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(bytes.at(i) ^ stream.at(i));
    return QString::fromUtf8(bytes);
}

int StringCodec::encodedLength(const QString &text)
{
    const qsizetype n = text.toUtf8().size();
    return int((n * 4 + 2) / 3);
}

QByteArray StringCodec::generateSiteKey()
{
    QByteArray key(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(key.begin(), key.end());
    return key.toHex();
}

} // namespace Tarvo
