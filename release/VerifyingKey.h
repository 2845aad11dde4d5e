#pragma once

#include "Result.h"
#include "UpgradeError.h"
#include "release_global.h"

#include <QByteArray>
#include <QString>

class TZQConfiguration;

namespace Tarvo::Release {

// The Ed25519 public key an installation checks releases with: 32 bytes, written in the
// configuration as base64 ([Release] PublicKey).
class TARVO_RELEASE_EXPORT VerifyingKey
{
public:
    static constexpr qsizetype Size = 32;
    static constexpr qsizetype SignatureSize = 64;

    VerifyingKey() = default;

    static Result<VerifyingKey> fromRaw(const QByteArray &raw);
    // Standard base64 of the 32 bytes, blanks around it ignored.
    static Result<VerifyingKey> fromBase64(const QString &text);

    // The key of the installation's configuration, [Release] PublicKey; refused when there is
    // none or it is no key, since then no release can be checked.
    static UpgradeResult<VerifyingKey> fromConfiguration(const TZQConfiguration &configuration);
    static QString configurationKey() { return QStringLiteral("Release/PublicKey"); }

    bool isNull() const { return m_raw.isEmpty(); }
    QByteArray raw() const { return m_raw; }
    QString toBase64() const { return QString::fromLatin1(m_raw.toBase64()); }

    // Whether `signature` is this key's Ed25519 signature of `message`.
    bool verify(const QByteArray &message, const QByteArray &signature) const;

private:
    QByteArray m_raw;
};

} // namespace Tarvo::Release
