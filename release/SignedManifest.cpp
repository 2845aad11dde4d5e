#include "SignedManifest.h"

namespace Tarvo::Release {

UpgradeResult<ReleaseManifest> SignedManifest::verified(const VerifyingKey &key) const
{
    using Kind = UpgradeError::Kind;
    if (signature.isEmpty())
        return upgradeFailure(Kind::Unsigned, QStringLiteral("升级包没有签名，不能安装。"));
    if (key.isNull() || !key.verify(manifest, signature)) {
        return upgradeFailure(Kind::SignatureInvalid,
                              QStringLiteral("升级包的签名不正确：它不是用本站的发布密钥签名的，"
                                             "或者签名后被改动过，不能安装。"));
    }
    Result<ReleaseManifest> parsed = ReleaseManifest::fromJson(manifest);
    if (!parsed)
        return upgradeFailure(Kind::ManifestInvalid, parsed.error());
    return *std::move(parsed);
}

QByteArray SignedManifest::signatureFileText() const
{
    return signature.toBase64() + '\n';
}

QByteArray SignedManifest::signatureFromFileText(const QByteArray &text)
{
    const auto decoded
        = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    // Text that is no base64 stays as it is: not empty, so it counts as a wrong signature rather
    // than as none.
    return decoded ? decoded.decoded : text.trimmed();
}

} // namespace Tarvo::Release
