#pragma once

// The pieces SCRAM-SHA-256 is built from, shared by its client, server and verifier.

#include "channel_global.h"

#include <QByteArray>
#include <QLatin1StringView>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

#include <optional>

namespace Tarvo::Channel::Scram {

inline constexpr int KeySize = 32; // SHA-256
inline constexpr int MinIterations = 4096;
inline constexpr int MaxIterations = 10'000'000;
inline constexpr int SaltSize = 16;

QByteArray hmac(const QByteArray &key, const QByteArray &message);
QByteArray hash(const QByteArray &data);
QByteArray xorBytes(const QByteArray &a, const QByteArray &b);
// Compares in a time that depends only on the lengths.
bool constantTimeEquals(const QByteArray &a, const QByteArray &b);
// Hi(): PBKDF2-HMAC-SHA-256 of the NFKC-normalised pass.
QByteArray saltedPassword(const QString &pass, const QByteArray &salt, int iterations);
QByteArray randomBytes(int count);
// A fresh nonce: printable, without ",".
QString makeNonce();

// Names: NFKC, then "," and "=" written as "=2C" and "=3D".
QString normaliseName(const QString &name);
QString escapeName(const QString &normalisedName);
// The name an escaped name stands for; nothing when it holds "=" not followed by 2C or 3D.
std::optional<QString> unescapeName(const QString &escaped);

// A message's attributes "a=value" in order, split at ","; nothing when one is not of that form.
struct Attribute
{
    QChar name;
    QString value;
};
std::optional<QList<Attribute>> parseAttributes(const QString &message);

bool isValidNonce(const QString &nonce);

// Channel binding of the TLS connection a sign-on runs over: "tls-server-end-point" (RFC 5929),
// the hash of the server's certificate (DER) with the hash function of the certificate's
// signature algorithm, SHA-256 when that is MD5 or SHA-1 (or one without a hash of its own).
// A relay that ends TLS with a certificate of its own cannot present the server's binding.
inline constexpr QLatin1StringView ChannelBindingType("tls-server-end-point");
TARVO_CHANNEL_EXPORT QByteArray tlsServerEndPoint(const QSslCertificate &certificate);
// The gs2 header of a client-first: "n,," without binding, "p=tls-server-end-point,," with.
QString gs2Header(bool binding);

} // namespace Tarvo::Channel::Scram
