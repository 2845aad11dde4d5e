#pragma once

#include "ReleaseManifest.h"
#include "Result.h"
#include "SignedManifest.h"
#include "UpgradeError.h"
#include "release_global.h"

#include <QByteArray>
#include <QString>

namespace Tarvo::Release {

// The Ed25519 public key an installation checks releases with: 32 bytes, written as base64.
//
// It belongs to the installation, never to the site's shared configuration: the file
// "ReleaseKey.pub" beside the program, installed with it (a build option names the first key)
// and carried in every release, so that a new key comes only in a release signed with the key
// before it. An earlier [Release] PublicKey of Tarvo.ini is not trusted; tarvo-admin release-key
// can take it over once, on an administrator's word.
class TARVO_RELEASE_EXPORT VerifyingKey
{
public:
    static constexpr qsizetype Size = 32;
    static constexpr qsizetype SignatureSize = 64;

    VerifyingKey() = default;

    static Result<VerifyingKey> fromRaw(const QByteArray &raw);
    // Standard base64 of the 32 bytes, blanks around it ignored.
    static Result<VerifyingKey> fromBase64(const QString &text);

    // The key file's name in the application folder and in a release.
    static QString fileName() { return QStringLiteral("ReleaseKey.pub"); }
    // The key in the key file `path`.
    static Result<VerifyingKey> fromFile(const QString &path);
    // The installation's key, the key file of `appFolder`; refused when there is none or it is
    // no key, since then no release can be checked.
    static UpgradeResult<VerifyingKey> fromInstallation(const QString &appFolder);
    // The key file's text: the base64 and a line end.
    QByteArray toFileText() const { return m_raw.toBase64() + '\n'; }
    // Makes this the key of the installation in `appFolder`, which has none yet (its key file,
    // written whole or not at all); nothing to do when it is already. Refused when the
    // installation has another: a new key comes only in a release signed with the old one.
    Result<> installInto(const QString &appFolder) const;

    // Where earlier versions took the key from, in Tarvo.ini; no longer trusted.
    static QString configurationKey() { return QStringLiteral("Release/PublicKey"); }

    bool isNull() const { return m_raw.isEmpty(); }
    QByteArray raw() const { return m_raw; }
    QString toBase64() const { return QString::fromLatin1(m_raw.toBase64()); }

    // Whether `signature` is this key's Ed25519 signature of `message`.
    bool verify(const QByteArray &message, const QByteArray &signature) const;
    // The manifest when this key signed exactly its bytes and they form a valid manifest.
    UpgradeResult<ReleaseManifest> verified(const SignedManifest &signedRelease) const;

private:
    QByteArray m_raw;
};

} // namespace Tarvo::Release
