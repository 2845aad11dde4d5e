#pragma once

#include "core_global.h"

#include <QByteArray>
#include <QString>

namespace Tarvo {

// The reversible encoding of stored passwords.
//
// Deterministic, because the user query compares the encoded form in SQL; reversible, because
// catalogue passwords are decoded to connect; keyed by the site key of the framework
// configuration, so that nothing in the program itself can decode a stored password.
//
// The UTF-8 bytes of the text are XORed with a keystream made by HMAC-SHA256 over the site key,
// the text's length and a block counter, and written as unpadded base64url: ASCII without
// quotes, 4 characters for every 3 bytes. This hides passwords from whoever reads the tables;
// it is not a password hash (equal passwords give equal codes, by design of the user query).
class TARVO_CORE_EXPORT StringCodec
{
public:
    explicit StringCodec(QByteArray siteKey);

    QString encode(const QString &text) const;
    // The text back; an empty text when `code` is no output of encode() under this key's
    // alphabet (a wrong key gives other text, it cannot be told).
    QString decode(const QString &code) const;

    // Length of encode(text) without encoding.
    static int encodedLength(const QString &text);

    // A fresh random site key, as hex text for the configuration file.
    static QByteArray generateSiteKey();

private:
    QByteArray keystream(int length) const;

    QByteArray m_key;
};

} // namespace Tarvo
