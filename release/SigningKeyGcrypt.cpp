// SigningKey where the release library is built with libgcrypt instead of OpenSSL (Windows).
// The key file is the same PKCS#8 PEM that OpenSSL writes for an Ed25519 key (RFC 8410: the
// fixed 16-byte prefix and the 32-byte secret), so a key made on either system serves both.
#include "SigningKey.h"

#include "GcryptSupport.h"

#include <QFile>

namespace Tarvo::Release {

namespace {

// PrivateKeyInfo { version 0, AlgorithmIdentifier { id-Ed25519 1.3.101.112 },
// PrivateKey OCTET STRING { CurvePrivateKey OCTET STRING (32 bytes) } }
const QByteArray kPkcs8Prefix = QByteArray::fromHex("302e020100300506032b657004220420");
const QByteArray kPemBegin = QByteArrayLiteral("-----BEGIN PRIVATE KEY-----");
const QByteArray kPemEnd = QByteArrayLiteral("-----END PRIVATE KEY-----");
constexpr qsizetype kSecretSize = 32;

} // namespace

SigningKey::SigningKey() = default;
SigningKey::~SigningKey()
{
    Gcrypt::wipe(m_secret);
}
SigningKey::SigningKey(SigningKey &&other) noexcept
    : m_secret(std::exchange(other.m_secret, QByteArray()))
{}
SigningKey &SigningKey::operator=(SigningKey &&other) noexcept
{
    Gcrypt::wipe(m_secret);
    m_secret = std::exchange(other.m_secret, QByteArray());
    return *this;
}

Result<SigningKey> SigningKey::generate()
{
    QString error;
    SigningKey result;
    result.m_secret = Gcrypt::generateSecret(&error);
    if (result.m_secret.size() != kSecretSize)
        return failure(QStringLiteral("无法生成签名密钥：%1").arg(error));
    return result;
}

Result<SigningKey> SigningKey::fromPemFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return failure(
            QStringLiteral("无法读取私钥文件“%1”：%2").arg(fileName, file.errorString()));
    QByteArray pem = file.readAll();
    const qsizetype begin = pem.indexOf(kPemBegin);
    const qsizetype end = pem.indexOf(kPemEnd);
    QByteArray der;
    if (begin >= 0 && end > begin) {
        const QByteArray body = pem.mid(begin + kPemBegin.size(), end - begin - kPemBegin.size());
        auto decoded = QByteArray::fromBase64Encoding(body.simplified().replace(' ', QByteArray()),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (decoded)
            der = std::move(decoded.decoded);
    }
    Gcrypt::wipe(pem);
    // Only the unencrypted form is read: an encrypted key is refused rather than asked for.
    if (der.isEmpty()) {
        return failure(QStringLiteral("私钥文件“%1”不是未加密的 PEM 私钥。").arg(fileName));
    }
    if (der.size() != kPkcs8Prefix.size() + kSecretSize || !der.startsWith(kPkcs8Prefix)) {
        Gcrypt::wipe(der);
        return failure(QStringLiteral("私钥文件“%1”中的密钥不是 Ed25519 密钥。").arg(fileName));
    }
    SigningKey result;
    result.m_secret = der.mid(kPkcs8Prefix.size());
    Gcrypt::wipe(der);
    return result;
}

Result<> SigningKey::writePemFile(const QString &fileName) const
{
    if (m_secret.size() != kSecretSize)
        return failure(QStringLiteral("无法写出私钥：没有密钥"));
    QByteArray der = kPkcs8Prefix + m_secret;
    QByteArray pem = kPemBegin + '\n' + der.toBase64() + '\n' + kPemEnd + '\n';
    Gcrypt::wipe(der);

    QFile file(fileName);
    // NewOnly: an existing key is never overwritten by accident; the permissions apply from the
    // moment the file exists.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        Gcrypt::wipe(pem);
        return failure(
            QStringLiteral("无法新建私钥文件“%1”：%2").arg(fileName, file.errorString()));
    }
    const bool written = file.write(pem) == pem.size() && file.flush();
    Gcrypt::wipe(pem);
    if (!written) {
        file.remove();
        return failure(QStringLiteral("无法写入私钥文件“%1”。").arg(fileName));
    }
    return {};
}

QByteArray SigningKey::publicKey() const
{
    QString error;
    return Gcrypt::publicKey(m_secret, &error);
}

Result<QByteArray> SigningKey::sign(const QByteArray &message) const
{
    QString error;
    const QByteArray signature = Gcrypt::sign(m_secret, message, &error);
    if (signature.isEmpty())
        return failure(QStringLiteral("无法签名：%1").arg(error));
    return signature;
}

} // namespace Tarvo::Release
