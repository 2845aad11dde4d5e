#include "GcryptSupport.h"

#include <gcrypt.h>

#include <memory>

namespace Tarvo::Release::Gcrypt {

namespace {

constexpr int KeySize = 32;

struct SexpDeleter
{
    void operator()(gcry_sexp_t sexp) const { gcry_sexp_release(sexp); }
};
using Sexp = std::unique_ptr<std::remove_pointer_t<gcry_sexp_t>, SexpDeleter>;

struct MpiDeleter
{
    void operator()(gcry_mpi_t mpi) const { gcry_mpi_release(mpi); }
};
using Mpi = std::unique_ptr<std::remove_pointer_t<gcry_mpi_t>, MpiDeleter>;

struct ContextDeleter
{
    void operator()(gcry_ctx_t context) const { gcry_ctx_release(context); }
};
using Context = std::unique_ptr<std::remove_pointer_t<gcry_ctx_t>, ContextDeleter>;

QString reason(gcry_error_t error)
{
    return QString::fromLocal8Bit(gcry_strsource(error)) + QStringLiteral(": ")
           + QString::fromLocal8Bit(gcry_strerror(error));
}

// The bytes of the value of token `name` in `sexp`, left-padded with zeros to `size`: libgcrypt
// keeps a secret as a number and drops its leading zero bytes.
QByteArray tokenBytes(gcry_sexp_t sexp, const char *name, int size)
{
    const Sexp token(gcry_sexp_find_token(sexp, name, 0));
    if (!token)
        return {};
    size_t length = 0;
    const char *data = gcry_sexp_nth_data(token.get(), 1, &length);
    if (!data || length > size_t(size))
        return {};
    QByteArray bytes(size - int(length), '\0');
    bytes.append(data, qsizetype(length));
    return bytes;
}

Sexp privateKey(const QByteArray &secret, gcry_error_t *error)
{
    gcry_sexp_t key = nullptr;
    *error = gcry_sexp_build(&key, nullptr, "(private-key (ecc (curve Ed25519) (flags eddsa) (d %b)))",
                             int(secret.size()), secret.constData());
    return Sexp(key);
}

} // namespace

bool ready()
{
    static const bool initialised = [] {
        if (!gcry_check_version(GCRYPT_VERSION))
            return false;
        // No locked pool for secrets: Windows does not give one; the secrets are wiped instead.
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    return initialised;
}

QByteArray generateSecret(QString *error)
{
    if (!ready()) {
        *error = QStringLiteral("libgcrypt 无法初始化");
        return {};
    }
    gcry_sexp_t parameters = nullptr;
    gcry_sexp_t pair = nullptr;
    gcry_error_t failure = gcry_sexp_build(&parameters, nullptr,
                                           "(genkey (ecc (curve Ed25519) (flags eddsa)))");
    const Sexp parametersHeld(parameters);
    if (!failure)
        failure = gcry_pk_genkey(&pair, parameters);
    const Sexp pairHeld(pair);
    if (failure) {
        *error = reason(failure);
        return {};
    }
    const Sexp secretKey(gcry_sexp_find_token(pair, "private-key", 0));
    QByteArray secret = secretKey ? tokenBytes(secretKey.get(), "d", KeySize) : QByteArray();
    if (secret.size() != KeySize)
        *error = QStringLiteral("libgcrypt 生成的密钥不是 Ed25519 密钥");
    return secret;
}

QByteArray publicKey(const QByteArray &secret, QString *error)
{
    if (!ready() || secret.size() != KeySize) {
        *error = QStringLiteral("不是 Ed25519 私钥");
        return {};
    }
    gcry_error_t failure = 0;
    const Sexp key = privateKey(secret, &failure);
    gcry_ctx_t context = nullptr;
    if (!failure)
        failure = gcry_mpi_ec_new(&context, key.get(), nullptr);
    const Context contextHeld(context);
    if (failure) {
        *error = reason(failure);
        return {};
    }
    // The public point, computed from the secret and encoded as RFC 8032 has it.
    const Mpi encoded(gcry_mpi_ec_get_mpi("q@eddsa", context, 1));
    unsigned int bits = 0;
    const auto *data = encoded && gcry_mpi_get_flag(encoded.get(), GCRYMPI_FLAG_OPAQUE)
                           ? static_cast<const char *>(gcry_mpi_get_opaque(encoded.get(), &bits))
                           : nullptr;
    QByteArray raw = data ? QByteArray(data, qsizetype((bits + 7) / 8)) : QByteArray();
    // libgcrypt may mark the native encoding with a leading 0x40.
    if (raw.size() == KeySize + 1 && raw.at(0) == 0x40)
        raw.remove(0, 1);
    if (raw.size() != KeySize) {
        *error = QStringLiteral("无法由私钥算出公钥");
        return {};
    }
    return raw;
}

QByteArray sign(const QByteArray &secret, const QByteArray &message, QString *error)
{
    if (!ready() || secret.size() != KeySize) {
        *error = QStringLiteral("不是 Ed25519 私钥");
        return {};
    }
    gcry_error_t failure = 0;
    const Sexp key = privateKey(secret, &failure);
    gcry_sexp_t data = nullptr;
    if (!failure)
        failure = gcry_sexp_build(&data, nullptr, "(data (flags eddsa) (hash-alg sha512) (value %b))",
                                  int(message.size()), message.constData());
    const Sexp dataHeld(data);
    gcry_sexp_t signature = nullptr;
    if (!failure)
        failure = gcry_pk_sign(&signature, data, key.get());
    const Sexp signatureHeld(signature);
    if (failure) {
        *error = reason(failure);
        return {};
    }
    const QByteArray r = tokenBytes(signature, "r", KeySize);
    const QByteArray s = tokenBytes(signature, "s", KeySize);
    if (r.size() != KeySize || s.size() != KeySize) {
        *error = QStringLiteral("libgcrypt 的签名不是 Ed25519 签名");
        return {};
    }
    return r + s;
}

bool verify(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature)
{
    if (!ready() || publicKey.size() != KeySize || signature.size() != 2 * KeySize)
        return false;
    gcry_sexp_t key = nullptr;
    gcry_sexp_t data = nullptr;
    gcry_sexp_t value = nullptr;
    gcry_error_t failure = gcry_sexp_build(&key, nullptr,
                                           "(public-key (ecc (curve Ed25519) (flags eddsa) (q %b)))",
                                           KeySize, publicKey.constData());
    const Sexp keyHeld(key);
    if (!failure)
        failure = gcry_sexp_build(&data, nullptr,
                                  "(data (flags eddsa) (hash-alg sha512) (value %b))",
                                  int(message.size()), message.constData());
    const Sexp dataHeld(data);
    if (!failure)
        failure = gcry_sexp_build(&value, nullptr, "(sig-val (eddsa (r %b) (s %b)))", KeySize,
                                  signature.constData(), KeySize, signature.constData() + KeySize);
    const Sexp valueHeld(value);
    return !failure && gcry_pk_verify(value, data, key) == 0;
}

void wipe(QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    volatile char *data = bytes.data(); // detaches: the copy wiped is this one's own
    for (qsizetype i = 0; i < bytes.size(); ++i)
        data[i] = 0;
    bytes.clear();
}

} // namespace Tarvo::Release::Gcrypt
