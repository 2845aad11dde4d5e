#include "VerifyingKey.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_WIN
#include "GcryptSupport.h"
#else
#include <openssl/err.h>
#include <openssl/evp.h>
#endif

#include <memory>

namespace Tarvo::Release {

Result<VerifyingKey> VerifyingKey::fromRaw(const QByteArray &raw)
{
    if (raw.size() != Size)
        return failure(QStringLiteral("公钥应为 %1 字节的 Ed25519 公钥。").arg(Size));
    VerifyingKey key;
    key.m_raw = raw;
    return key;
}

Result<VerifyingKey> VerifyingKey::fromBase64(const QString &text)
{
    const auto decoded = QByteArray::fromBase64Encoding(text.trimmed().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return failure(QStringLiteral("公钥不是 base64 文字。"));
    return fromRaw(decoded.decoded);
}

Result<VerifyingKey> VerifyingKey::fromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure(QStringLiteral("无法读取“%1”：%2")
                           .arg(QDir::toNativeSeparators(path), file.errorString()));
    // A key file is one line; anything much longer is no key file.
    return fromBase64(QString::fromLatin1(file.read(4096)));
}

UpgradeResult<VerifyingKey> VerifyingKey::fromInstallation(const QString &appFolder)
{
    const QString path = QDir::toNativeSeparators(QDir(appFolder).filePath(fileName()));
    if (!QFileInfo::exists(path)) {
        return upgradeFailure(
            UpgradeError::Kind::NotConfigured,
            QStringLiteral("本机的程序没有升级包的公钥（“%1”），无法校验升级包，不能升级。"
                           "请管理员用 tarvo-admin release-key 为本机设置发布者的公钥。")
                .arg(path));
    }
    Result<VerifyingKey> key = fromFile(path);
    if (!key) {
        return upgradeFailure(
            UpgradeError::Kind::NotConfigured,
            QStringLiteral("本机的升级包公钥“%1”不正确：%2").arg(path, key.error()));
    }
    return *key;
}

Result<> VerifyingKey::installInto(const QString &appFolder) const
{
    const QString path = QDir(appFolder).filePath(fileName());
    if (QFileInfo::exists(path)) {
        const Result<VerifyingKey> installed = fromFile(path);
        if (installed && installed->raw() == m_raw)
            return {};
        return failure(
            QStringLiteral(
                "“%1”中已有另一把升级公钥：更换公钥要靠用原来的私钥签名、带有新公钥的升级包。"
                "确要替换，请先删除该文件。")
                .arg(QDir::toNativeSeparators(path)));
    }
    QSaveFile file(path);
    const QByteArray text = toFileText();
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        return failure(QStringLiteral("无法写入“%1”：%2")
                           .arg(QDir::toNativeSeparators(path), file.errorString()));
    return {};
}

bool VerifyingKey::verify(const QByteArray &message, const QByteArray &signature) const
{
    if (m_raw.size() != Size || signature.size() != SignatureSize)
        return false;
#ifdef Q_OS_WIN
    return Gcrypt::verify(m_raw, message, signature);
#else
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519,
                                    nullptr,
                                    reinterpret_cast<const unsigned char *>(m_raw.constData()),
                                    size_t(m_raw.size())),
        &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
    const bool valid
        = key && context
          && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1
          && EVP_DigestVerify(context.get(),
                              reinterpret_cast<const unsigned char *>(signature.constData()),
                              size_t(signature.size()),
                              reinterpret_cast<const unsigned char *>(message.constData()),
                              size_t(message.size()))
                 == 1;
    ERR_clear_error();
    return valid;
#endif
}

UpgradeResult<ReleaseManifest> VerifyingKey::verified(const SignedManifest &signedRelease) const
{
    using Kind = UpgradeError::Kind;
    if (signedRelease.signature.isEmpty())
        return upgradeFailure(Kind::Unsigned, QStringLiteral("升级包没有签名，不能安装。"));
    if (isNull() || !verify(signedRelease.manifest, signedRelease.signature)) {
        return upgradeFailure(Kind::SignatureInvalid,
                              QStringLiteral("升级包的签名不正确：它不是用本站的发布密钥签名的，"
                                             "或者签名后被改动过，不能安装。"));
    }
    Result<ReleaseManifest> parsed = ReleaseManifest::fromJson(signedRelease.manifest);
    if (!parsed)
        return upgradeFailure(Kind::ManifestInvalid, parsed.error());
    return *std::move(parsed);
}

} // namespace Tarvo::Release
