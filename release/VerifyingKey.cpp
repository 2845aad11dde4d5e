#include "VerifyingKey.h"

#include "ZQConfiguration.h"

#include <QDir>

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

UpgradeResult<VerifyingKey> VerifyingKey::fromConfiguration(const TZQConfiguration &configuration)
{
    const QString file = QDir::toNativeSeparators(configuration.fileName());
    const QString text = configuration.GetNodeValue(configurationKey());
    if (text.trimmed().isEmpty()) {
        return upgradeFailure(
            UpgradeError::Kind::NotConfigured,
            QStringLiteral("配置文件“%1”中没有升级包的公钥（[Release] PublicKey），"
                           "无法校验升级包，不能升级。请向管理员索取。")
                .arg(file));
    }
    Result<VerifyingKey> key = fromBase64(text);
    if (!key) {
        return upgradeFailure(
            UpgradeError::Kind::NotConfigured,
            QStringLiteral("配置文件“%1”中升级包的公钥（[Release] PublicKey）不正确：%2")
                .arg(file, key.error()));
    }
    return *key;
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

} // namespace Tarvo::Release
