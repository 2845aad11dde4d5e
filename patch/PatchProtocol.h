#pragma once

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>

// The patch exchange, as both ends speak it:
//
//   client: "203" CR LF
//   server: reply 301 (send your version) or 303 (no version announced)
//   after 301:
//     client: int32 L, the L bytes of its version text, int32 128
//     server: reply 305, int32 N, the N bytes of the newest version text
//   server: closing reply 302 (or 303); then the connection closes
//
// Replies have the form of RFC 959 replies: a three-digit code, then a blank and free text (or
// nothing) on the last line; a line whose fourth character is "-" announces further lines of
// the same reply. Lines end with CR LF; a bare LF is taken too. Integers are 32-bit signed, most
// significant byte first. Version texts are one byte per character (Latin-1), without quotes or
// terminator.
namespace Tarvo::Patch {

Q_DECLARE_LOGGING_CATEGORY(lcPatch)

namespace Protocol {

inline constexpr char Command[] = "203";
inline constexpr int ReadyForVersion = 301;
inline constexpr int Closing = 302;
inline constexpr int NothingAnnounced = 303;
inline constexpr int VersionFollows = 305;
inline constexpr int Refused = 500;
// Sent by the client after its version text, always this value; the service checks it.
inline constexpr qint32 Marker = 128;

// Longest version text either end accepts; a length beyond it (or below 0) ends the exchange.
// A dotted version of four 32-bit parts takes 43 characters.
inline constexpr qint32 MaxVersionBytes = 256;
// Longest reply or command line either end reads.
inline constexpr qsizetype MaxLineBytes = 1024;
// Most lines of one multi-line reply the client reads.
inline constexpr int MaxReplyLines = 64;

QByteArray encodeInt32(qint32 value);
qint32 decodeInt32(const QByteArray &fourBytes);
// A version text as it travels: one byte per character; characters beyond Latin-1 become "?".
QByteArray encodeVersion(const QString &version);
QString decodeVersion(const QByteArray &bytes);
// One reply line: the code, a blank and the text, CR LF.
QByteArray replyLine(int code, const QByteArray &text);

} // namespace Protocol
} // namespace Tarvo::Patch
