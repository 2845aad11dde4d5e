#pragma once

// Ed25519 with libgcrypt, where the release library is built without OpenSSL (Windows: Debian
// ships libgcrypt for MinGW-w64, no OpenSSL). Keys and signatures are the plain RFC 8032 bytes
// that OpenSSL reads and writes elsewhere: a 32-byte secret, a 32-byte public key, a 64-byte
// signature R || S.

#include <QByteArray>
#include <QString>

namespace Tarvo::Release::Gcrypt {

// Whether libgcrypt is initialised (once, on first use); false when it cannot be.
bool ready();

// A new secret from libgcrypt's strong random source; empty on failure, with `error` set.
QByteArray generateSecret(QString *error);
// The public key of `secret`; empty on failure, with `error` set.
QByteArray publicKey(const QByteArray &secret, QString *error);
// The signature of `message` by `secret`; empty on failure, with `error` set.
QByteArray sign(const QByteArray &secret, const QByteArray &message, QString *error);
// Whether `signature` is `publicKey`'s signature of `message`.
bool verify(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature);

// Overwrites `bytes` so that no copy of a secret stays behind in freed memory.
void wipe(QByteArray &bytes);

} // namespace Tarvo::Release::Gcrypt
