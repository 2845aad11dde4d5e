#pragma once

#include "Result.h"
#include "release_global.h"

#include <QByteArray>
#include <QString>

#include <memory>

#ifndef Q_OS_WIN
typedef struct evp_pkey_st EVP_PKEY;
#endif

namespace Tarvo::Release {

// The publisher's Ed25519 private key. It lives only in a file that whoever publishes releases
// keeps (PKCS#8 PEM, as `openssl genpkey -algorithm ed25519` writes it, readable by its owner
// alone); it is never logged, never shown and never part of an installation.
class TARVO_RELEASE_EXPORT SigningKey
{
public:
    SigningKey();
    ~SigningKey();
    SigningKey(SigningKey &&) noexcept;
    SigningKey &operator=(SigningKey &&) noexcept;

    static Result<SigningKey> generate();
    static Result<SigningKey> fromPemFile(const QString &fileName);
    // Writes the key to a new file that only its owner may read; refuses to replace a file.
    Result<> writePemFile(const QString &fileName) const;

    // The 32 raw bytes of the public key, as the installations' configuration holds them (base64).
    QByteArray publicKey() const;
    // The 64-byte Ed25519 signature of `message`.
    Result<QByteArray> sign(const QByteArray &message) const;

private:
#ifdef Q_OS_WIN
    // Windows (libgcrypt, SigningKeyGcrypt.cpp): the key's 32-byte secret, wiped when it goes.
    QByteArray m_secret;
#else
    struct Deleter
    {
        void operator()(EVP_PKEY *key) const;
    };
    std::unique_ptr<EVP_PKEY, Deleter> m_key;
#endif
};

} // namespace Tarvo::Release
