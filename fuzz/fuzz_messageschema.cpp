// Every message schema of the channel and the notice port, and the value codec of result
// fields: one CBOR payload as a peer may send it, decoded as the frame reader decodes a frame,
// then checked against the messages of one stream.
// Input: byte 0 picks the stream (ToServer, ToWorkstation, ToNoticePort, ToListener), the rest
// is the payload. Checks: a message the schema accepts encodes the same way twice over and is
// accepted again after our own encoding; field values it accepts survive a round trip.

#include "FrameCodec.h"
#include "FuzzSupport.h"
#include "MessageSchema.h"
#include "Protocol.h"
#include "ValueCodec.h"

#include <QCborArray>
#include <QDateTime>
#include <QtEndian>

#include <cmath>

using namespace Tarvo::Channel;
using Tarvo::Fuzz::check;

namespace {

void checkValue(const QCborValue &cbor)
{
    const std::optional<QVariant> value = decodeValue(cbor);
    check(value.has_value() == isValue(cbor), "isValue() and decodeValue() disagree");
    if (!value)
        return;
    check(encodedSizeBound(*value) >= encodeValue(*value).toCbor().size(), "size bound too small");
    const std::optional<QVariant> back = decodeValue(encodeValue(*value));
    check(back.has_value(), "an accepted value does not decode after encoding");
    if (value->metaType().id() == QMetaType::QDateTime) {
        const QDateTime dateTime = value->toDateTime();
        if (dateTime.date().year() >= 0 && dateTime.date().year() <= 9999) {
            check(back->toDateTime() == dateTime, "date-time changed in a round trip");
            check(back->toDateTime().offsetFromUtc() == dateTime.offsetFromUtc(), "offset changed");
        }
        return;
    }
    if (value->metaType().id() == QMetaType::Double && std::isnan(value->toDouble()))
        return;
    check(*back == *value, "value changed in a round trip");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const auto stream = MessageSchema::Stream(data[0] & 3);
    const QByteArray payload = Tarvo::Fuzz::bytesOf(data + 1, size - 1);

    QByteArray frame(Protocol::HeaderSize, Qt::Uninitialized);
    qToBigEndian(quint32(payload.size()), frame.data());
    FrameDecoder decoder(FrameLimits::forStream(stream, Protocol::DefaultFrameLimit));
    decoder.append(frame + payload);
    QCborMap message;
    if (decoder.next(message) != FrameDecoder::Result::Message)
        return 0;
    if (!MessageSchema::check(message, stream).isEmpty())
        return 0;

    // The peer's encoding may differ from ours; ours must be stable.
    const QByteArray once = encodeFrame(message);
    FrameDecoder again(FrameLimits::forStream(stream, Protocol::DefaultFrameLimit));
    again.append(once);
    QCborMap reread;
    check(again.next(reread) == FrameDecoder::Result::Message, "our own frame does not decode");
    check(MessageSchema::check(reread, stream).isEmpty(), "our own frame breaks the schema");
    check(encodeFrame(reread) == once, "encoding is not stable");
    if (message.contains(QLatin1StringView("value")))
        checkValue(message.value(QLatin1StringView("value")));
    for (const QCborValue &row : message.value(QLatin1StringView("rows")).toArray()) {
        for (const QCborValue &value : row.toArray())
            checkValue(value);
    }
    return 0;
}
