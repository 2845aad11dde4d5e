#include "SigningKey.h"

#include <QFile>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace Tarvo::Release {

namespace {
// OpenSSL's reason for the last failure, then the queue cleared so it cannot leak into a later
// message. Its texts never hold key material.
QString opensslReason()
{
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return QStringLiteral("未知错误");
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return QString::fromLatin1(text);
}

struct BioDeleter
{
    void operator()(BIO *bio) const { BIO_free(bio); }
};
struct MdContextDeleter
{
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};
} // namespace

void SigningKey::Deleter::operator()(EVP_PKEY *key) const
{
    EVP_PKEY_free(key);
}

SigningKey::SigningKey() = default;
SigningKey::~SigningKey() = default;
SigningKey::SigningKey(SigningKey &&) noexcept = default;
SigningKey &SigningKey::operator=(SigningKey &&) noexcept = default;

Result<SigningKey> SigningKey::generate()
{
    EVP_PKEY *key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (!key)
        return failure(QStringLiteral("无法生成签名密钥：%1").arg(opensslReason()));
    SigningKey result;
    result.m_key.reset(key);
    return result;
}

Result<SigningKey> SigningKey::fromPemFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return failure(
            QStringLiteral("无法读取私钥文件“%1”：%2").arg(fileName, file.errorString()));
    const QByteArray pem = file.readAll();
    std::unique_ptr<BIO, BioDeleter> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    // An empty pass callback: an encrypted key is refused instead of asking on the terminal.
    EVP_PKEY *key = PEM_read_bio_PrivateKey(
        bio.get(), nullptr, [](char *, int, int, void *) { return 0; }, nullptr);
    if (!key) {
        ERR_clear_error();
        return failure(QStringLiteral("私钥文件“%1”不是未加密的 PEM 私钥。").arg(fileName));
    }
    SigningKey result;
    result.m_key.reset(key);
    if (EVP_PKEY_get_base_id(key) != EVP_PKEY_ED25519)
        return failure(QStringLiteral("私钥文件“%1”中的密钥不是 Ed25519 密钥。").arg(fileName));
    return result;
}

Result<> SigningKey::writePemFile(const QString &fileName) const
{
    std::unique_ptr<BIO, BioDeleter> bio(BIO_new(BIO_s_mem()));
    if (!PEM_write_bio_PrivateKey(bio.get(), m_key.get(), nullptr, nullptr, 0, nullptr, nullptr))
        return failure(QStringLiteral("无法写出私钥：%1").arg(opensslReason()));
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);

    QFile file(fileName);
    // NewOnly: an existing key is never overwritten by accident; the permissions apply from the
    // moment the file exists.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return failure(
            QStringLiteral("无法新建私钥文件“%1”：%2").arg(fileName, file.errorString()));
    const bool written = file.write(data, size) == size && file.flush();
    OPENSSL_cleanse(data, size_t(size));
    if (!written) {
        file.remove();
        return failure(QStringLiteral("无法写入私钥文件“%1”。").arg(fileName));
    }
    return {};
}

QByteArray SigningKey::publicKey() const
{
    QByteArray raw(32, Qt::Uninitialized);
    size_t size = size_t(raw.size());
    if (!m_key
        || !EVP_PKEY_get_raw_public_key(
            m_key.get(), reinterpret_cast<unsigned char *>(raw.data()), &size)
        || size != 32) {
        ERR_clear_error();
        return {};
    }
    return raw;
}

Result<QByteArray> SigningKey::sign(const QByteArray &message) const
{
    std::unique_ptr<EVP_MD_CTX, MdContextDeleter> context(EVP_MD_CTX_new());
    QByteArray signature(64, Qt::Uninitialized);
    size_t size = size_t(signature.size());
    // Ed25519 hashes the message itself: no digest is named, and it signs in one go.
    if (!m_key || !context
        || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, m_key.get()) != 1
        || EVP_DigestSign(context.get(),
                          reinterpret_cast<unsigned char *>(signature.data()),
                          &size,
                          reinterpret_cast<const unsigned char *>(message.constData()),
                          size_t(message.size()))
               != 1
        || size != 64)
        return failure(QStringLiteral("无法签名：%1").arg(opensslReason()));
    return signature;
}

} // namespace Tarvo::Release
