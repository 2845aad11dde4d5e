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

} // namespace Tarvo::Channel::Scram
