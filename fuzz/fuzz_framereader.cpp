// What the channel reads off the wire: the frame decoder, the message schema and the value codec.
// Input: byte 0 sets the size of the pieces the stream arrives in, byte 1 the limit and the
// stream direction, the rest is the stream. Checks: no crash or sanitizer report, the decoder
// never holds more than one frame and one piece, holds nothing after an error, accepted messages
// encode the same way twice over, and accepted values survive a round trip.

#include "FrameCodec.h"
#include "FuzzSupport.h"
#include "MessageSchema.h"
#include "Protocol.h"
#include "ValueCodec.h"

#include <QCborArray>
#include <QDateTime>

#include <cmath>

using namespace Tarvo::Channel;
using Tarvo::Fuzz::check;

namespace {

void checkValue(const QCborValue &cbor)
{
    const std::optional<QVariant> value = decodeValue(cbor);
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

void checkMessage(const QCborMap &message, MessageSchema::Stream stream)
{
    if (!MessageSchema::check(message, stream).isEmpty())
        return;
    // The peer's encoding may differ from ours; ours must be stable.
    const QByteArray once = encodeFrame(message);
    FrameDecoder again(FrameLimits{Protocol::DefaultFrameLimit});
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
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const qsizetype piece = qsizetype(data[0]) + 1;
    const qint64 limit = (data[1] & 1) ? Protocol::SignOnFrameLimit : 1024 * 1024;
    const auto stream = MessageSchema::Stream((data[1] >> 1) & 3);
    const char *bytes = reinterpret_cast<const char *>(data) + 2;
    const qsizetype length = qsizetype(size) - 2;

    FrameDecoder decoder(FrameLimits::forStream(stream, limit));
    for (qsizetype at = 0; at < length; at += piece) {
        decoder.append(QByteArrayView(bytes + at, qMin(piece, length - at)));
        check(decoder.bufferedBytes() <= Protocol::HeaderSize + limit + piece,
              "decoder holds too much");
        QCborMap message;
        for (;;) {
            const FrameDecoder::Result result = decoder.next(message);
            if (result == FrameDecoder::Result::NeedMore)
                break;
            if (result == FrameDecoder::Result::Error) {
                check(decoder.bufferedBytes() == 0, "bytes kept after an error");
                check(!decoder.error().reason.isEmpty(), "error without a reason");
                return 0;
            }
            checkMessage(message, stream);
        }
    }
    return 0;
}
