#include "ScramPrimitives.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QPasswordDigestor>
#include <QRandomGenerator>

namespace Tarvo::Channel::Scram {

QByteArray hmac(const QByteArray &key, const QByteArray &message)
{
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
}

QByteArray hash(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
}

QByteArray xorBytes(const QByteArray &a, const QByteArray &b)
{
    QByteArray result(a.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < a.size(); ++i)
        result[i] = char(a[i] ^ (i < b.size() ? b[i] : 0));
    return result;
}

bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    // Keep the compiler from ending the loop early.
    volatile unsigned char result = difference;
    return result == 0;
}

QByteArray saltedPassword(const QString &pass, const QByteArray &salt, int iterations)
{
    const QByteArray password = pass.normalized(QString::NormalizationForm_KC).toUtf8();
    return QPasswordDigestor::deriveKeyPbkdf2(
        QCryptographicHash::Sha256, password, salt, iterations, KeySize);
}

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return bytes;
}

QString makeNonce()
{
    return QString::fromLatin1(randomBytes(18).toBase64());
}

QString normaliseName(const QString &name)
{
    return name.normalized(QString::NormalizationForm_KC);
}

QString escapeName(const QString &normalisedName)
{
    QString escaped = normalisedName;
    escaped.replace(QLatin1Char('='), QLatin1StringView("=3D"));
    escaped.replace(QLatin1Char(','), QLatin1StringView("=2C"));
    return escaped;
}

std::optional<QString> unescapeName(const QString &escaped)
{
    QString name;
    name.reserve(escaped.size());
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        const QChar c = escaped[i];
        if (c == QLatin1Char(','))
            return std::nullopt;
        if (c != QLatin1Char('=')) {
            name += c;
            continue;
        }
        const QStringView code = QStringView(escaped).mid(i + 1, 2);
        if (code == QLatin1StringView("2C"))
            name += QLatin1Char(',');
        else if (code == QLatin1StringView("3D"))
            name += QLatin1Char('=');
        else
            return std::nullopt;
        i += 2;
    }
    return name;
}

std::optional<QList<Attribute>> parseAttributes(const QString &message)
{
    QList<Attribute> attributes;
    const QStringList parts = message.split(QLatin1Char(','));
    for (const QString &part : parts) {
        if (part.size() < 2 || part[1] != QLatin1Char('=') || !part[0].isLetter()
            || part[0].unicode() > 0x7f)
            return std::nullopt;
        attributes.append({part[0], part.mid(2)});
    }
    return attributes;
}

bool isValidNonce(const QString &nonce)
{
    if (nonce.isEmpty())
        return false;
    for (const QChar c : nonce) {
        // printable ASCII except ","
        if (c.unicode() < 0x21 || c.unicode() > 0x7e || c == QLatin1Char(','))
            return false;
    }
    return true;
}

namespace {

// The DER element that starts at `at`: its tag, where its content starts and how long it is.
struct DerElement
{
    quint8 tag = 0;
    qsizetype content = 0;
    qsizetype length = 0;
};

std::optional<DerElement> readDer(const QByteArray &der, qsizetype at)
{
    if (at + 2 > der.size())
        return std::nullopt;
    DerElement element;
    element.tag = quint8(der[at]);
    qsizetype length = quint8(der[at + 1]);
    qsizetype next = at + 2;
    if (length & 0x80) {
        const int octets = int(length & 0x7f);
        if (octets < 1 || octets > 4 || next + octets > der.size())
            return std::nullopt;
        length = 0;
        for (int i = 0; i < octets; ++i)
            length = (length << 8) | quint8(der[next++]);
    }
    if (next + length > der.size())
        return std::nullopt;
    element.content = next;
    element.length = length;
    return element;
}

// The signature algorithm's OID (its content bytes) of a certificate in DER.
QByteArray signatureAlgorithm(const QByteArray &der)
{
    const auto certificate = readDer(der, 0);
    if (!certificate || certificate->tag != 0x30)
        return {};
    const auto tbs = readDer(der, certificate->content);
    if (!tbs)
        return {};
    const auto algorithm = readDer(der, tbs->content + tbs->length);
    if (!algorithm || algorithm->tag != 0x30)
        return {};
    const auto oid = readDer(der, algorithm->content);
    if (!oid || oid->tag != 0x06)
        return {};
    return der.mid(oid->content, oid->length);
}

} // namespace

QByteArray tlsServerEndPoint(const QSslCertificate &certificate)
{
    const QByteArray der = certificate.toDer();
    const QByteArray oid = signatureAlgorithm(der);
    // 1.2.840.113549.1.1.n (RSA with …) and 1.2.840.10045.4.3.n (ECDSA with …).
    const QByteArray rsa = QByteArray::fromHex("2a864886f70d0101");
    const QByteArray ecdsa = QByteArray::fromHex("2a8648ce3d0403");
    QCryptographicHash::Algorithm hash = QCryptographicHash::Sha256;
    if (oid.size() == rsa.size() + 1 && oid.startsWith(rsa)) {
        switch (quint8(oid.back())) {
        case 0x0c:
            hash = QCryptographicHash::Sha384;
            break;
        case 0x0d:
            hash = QCryptographicHash::Sha512;
            break;
        case 0x0e:
            hash = QCryptographicHash::Sha224;
            break;
        default:
            break; // SHA-256, and MD5 and SHA-1 raised to SHA-256
        }
    } else if (oid.size() == ecdsa.size() + 1 && oid.startsWith(ecdsa)) {
        switch (quint8(oid.back())) {
        case 0x01:
            hash = QCryptographicHash::Sha224;
            break;
        case 0x03:
            hash = QCryptographicHash::Sha384;
            break;
        case 0x04:
            hash = QCryptographicHash::Sha512;
            break;
        default:
            break;
        }
    }
    return QCryptographicHash::hash(der, hash);
}

QString gs2Header(bool binding)
{
    return binding ? QStringLiteral("p=") + ChannelBindingType + QStringLiteral(",,")
                   : QStringLiteral("n,,");
}

} // namespace Tarvo::Channel::Scram
