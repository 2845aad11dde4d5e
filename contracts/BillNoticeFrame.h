#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The cache listener's wire format with the application server: frames of a 4-byte big-endian
// length followed by that many bytes of one CBOR map.
//   client → server  {"type": "hello", "clientId": bytes(16)}
//   server → client  {"type": "bill", "tranType": int, "interId": int, "billNo": text}
namespace Tarvo::Wire {

struct BillNotice
{
    int tranType = 0;
    int interId = 0;
    QString billNo;
};

// Frames larger than this are refused: a notice is a few dozen bytes.
constexpr int MaxFrameSize = 64 * 1024;

QByteArray helloFrame(const QByteArray &clientId);
QByteArray billFrame(const BillNotice &notice);

// Takes one whole frame from the front of `buffer`, when there is one. `error` is set when the
// buffer can never hold a valid frame (oversized or not a map), after which the stream is lost.
std::optional<QByteArray> takeFrame(QByteArray &buffer, bool *error);
// The notice a frame carries; nothing for frames of other types or malformed ones.
std::optional<BillNotice> readBillNotice(const QByteArray &payload);
// The client id of a hello frame.
std::optional<QByteArray> readHello(const QByteArray &payload);

} // namespace Tarvo::Wire
