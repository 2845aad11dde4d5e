#pragma once

#include "core_global.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace Tarvo {

// The reversible encoding of stored passwords (users' FSID, the catalogue's FPassWord, the
// configuration's ConStr).
//
// Deterministic, because the user query compares the encoded form in SQL; reversible, because
// catalogue passwords are decoded to connect; keyed by the site key of the framework
// configuration, so that nothing in the program itself can decode a stored password.
//
// The form written is unpadded base64url of IV ‖ ciphertext between two "~", where
//   IV         = the first 16 bytes of HMAC-SHA256(K_iv, UTF-8 text)   (a synthetic IV)
//   ciphertext = UTF-8 text XOR HMAC-SHA256(K_stream, IV ‖ block counter) …
// and K_iv, K_stream are two keys derived from the site key. Different texts have different IVs
// and so never share a keystream; decoding recomputes the IV from the text and refuses a code
// whose IV does not match, so a changed character is detected. ASCII without quotes; a text of
// n UTF-8 bytes takes 2 + ⌈4(16 + n)/3⌉ characters (20 bytes: 50, what the catalogue's
// varchar(50) holds). Equal texts give equal codes, by design of the user query: this hides
// passwords from whoever reads the tables, it is not a password hash. The empty text is the
// empty code.
//
// The earlier form (plain base64url of the text XOR a keystream that depended only on the
// text's length) is still decoded, and is told apart by having no "~". It is never written
// again; encodeLegacy() gives it only to find rows that have not yet been rewritten.
class TARVO_CORE_EXPORT StringCodec
{
public:
    enum class Form {
        Empty,   // no text
        Legacy,  // the earlier form: base64url characters only
        Current, // base64url characters between two "~"
        Invalid, // neither
    };

    static constexpr char16_t Marker = u'~';

    explicit StringCodec(QByteArray siteKey);

    QString encode(const QString &text) const;
    // The text back, from either form; nothing when `code` is no code of this key (a changed
    // character, another site's key, or not a code at all). An earlier-form code under a wrong
    // key cannot be told from a right one: it decodes to other text.
    std::optional<QString> tryDecode(const QString &code) const;
    // tryDecode(), with an empty text for nothing.
    QString decode(const QString &code) const;

    // The earlier form of `text`.
    QString encodeLegacy(const QString &text) const;

    static Form formOf(const QString &code);
    // Length of encode(text) without encoding.
    static int encodedLength(const QString &text);

    // A fresh random site key, as hex text for the configuration file.
    static QByteArray generateSiteKey();

private:
    QByteArray syntheticIv(const QByteArray &text) const;
    QByteArray stream(const QByteArray &iv, qsizetype length) const;
    QByteArray legacyKeystream(qsizetype length) const;

    QByteArray m_key;
    QByteArray m_ivKey;
    QByteArray m_streamKey;
};

} // namespace Tarvo
