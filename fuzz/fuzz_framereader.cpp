// The channel's one frame reader, as every connection of the channel and of the notice port
// reads its peer: bytes in any pieces, cut into frames within the limits of the stream, each
// message then checked against the stream's schema, and the values of a result decoded.
// Input: byte 0 sets the size of the pieces the peer's bytes arrive in (pieceFor()); byte 1 the
// frame limit (bit 0: the sign-on limit or 1 MiB), the stream (bits 1–2), whether the owner
// stops after every message (bit 3) and, on the workstation's stream, whether it takes pages
// in one pass as the workstation does (bit 4); the rest is what the peer sends. Checks: the reader
// never holds more than one frame and one read, holds nothing after an error and gives its reason;
// no message it hands on is deeper, has more containers or more items than its stream allows; a
// message the schema accepts encodes the same way twice over; values survive a round trip; a
// page read in one pass (ReceivedPage) is one the schema accepts, its rows decode in full, and a
// page the schema accepts reads the same rows both ways.

#include "FrameReader.h"
#include "FuzzSupport.h"
#include "MessageSchema.h"
#include "Protocol.h"
#include "ReceivedPage.h"
#include "ValueCodec.h"

#include <QCborArray>
#include <QDateTime>

#include <cmath>

using namespace Tarvo::Channel;
using Tarvo::Fuzz::check;

namespace {

struct Shape
{
    int depth = 0;
    qint64 containers = 0;
    qint64 items = 0;
};

// Counted as the decoder's limits count: every item, every array, map and tag a container,
// depth the nesting of containers.
void measure(const QCborValue &value, int depth, Shape &shape)
{
    ++shape.items;
    if (value.isArray() || value.isMap() || value.isTag()) {
        ++shape.containers;
        shape.depth = qMax(shape.depth, depth + 1);
    }
    if (value.isArray()) {
        for (const QCborValue &item : value.toArray())
            measure(item, depth + 1, shape);
    } else if (value.isMap()) {
        const QCborMap map = value.toMap();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            measure(it.key(), depth + 1, shape);
            measure(it.value(), depth + 1, shape);
        }
    } else if (value.isTag()) {
        measure(value.taggedValue(), depth + 1, shape);
    }
}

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

void checkMessage(const QCborMap &message, MessageSchema::Stream stream, const FrameLimits &limits)
{
    Shape shape;
    measure(message, 0, shape);
    check(shape.depth <= limits.maxDepth, "a message deeper than its stream allows");
    check(shape.containers <= limits.maxContainers, "a message with too many containers");
    // The decoder counts the map itself among the items, as measure() does.
    check(shape.items <= limits.maxItems, "a message with too many items");

    if (!MessageSchema::check(message, stream).isEmpty())
        return;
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
    QList<Row> rows;
    for (const QCborValue &row : message.value(QLatin1StringView("rows")).toArray()) {
        Row values;
        for (const QCborValue &value : row.toArray()) {
            checkValue(value);
            values.append(*decodeValue(value));
        }
        rows.append(values);
    }
    if (message.value(Protocol::Type).toString() == Protocol::Msg::Page) {
        auto page = ReceivedPage::fromMessage(message);
        check(page.has_value(), "a page the schema accepts is not read again in the plain form");
        const auto taken = page->takeRows(rows.size() + 1);
        check(taken.has_value(), "a page read again does not decode");
        check(taken->size() == rows.size(), "a page read again has other rows");
        for (qsizetype i = 0; i < rows.size(); ++i) {
            for (qsizetype j = 0; j < rows[i].size(); ++j) {
                const QVariant &a = rows[i][j];
                const QVariant &b = taken->at(i).value(j);
                if (a.metaType().id() == QMetaType::Double && std::isnan(a.toDouble()))
                    continue;
                check(a == b, "a page read again has other values");
            }
        }
    }
}

// A page the one-pass reader took: it is one the schema takes, and its rows decode in full, a
// few at a time.
void checkReceivedPage(ReceivedPage &page)
{
    QCborMap fields = page.fields();
    fields.insert(QLatin1StringView("rows"), QCborArray());
    check(MessageSchema::check(fields, MessageSchema::Stream::ToWorkstation).isEmpty(),
          "a page read in one pass breaks the schema");
    qsizetype total = 0;
    while (page.rowsLeft() > 0) {
        const auto taken = page.takeRows(3);
        check(taken.has_value(), "a page read in one pass does not decode");
        check(!taken->isEmpty(), "a page's rows stop short");
        total += taken->size();
    }
    check(total == page.rowCount(), "a page gives other than its rows");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const qint64 limit = (data[1] & 1) ? Protocol::SignOnFrameLimit : 1024 * 1024;
    const auto stream = MessageSchema::Stream((data[1] >> 1) & 3);
    const bool stopEach = data[1] & 8;
    Tarvo::Fuzz::PieceDevice peer(Tarvo::Fuzz::bytesOf(data + 2, size - 2),
                                  Tarvo::Fuzz::PieceDevice::pieceFor(data[0]));
    const FrameLimits limits = FrameLimits::forStream(stream, limit);

    FrameReader reader(stream, limit);
    const auto handle = [&](const QCborMap &message) {
        checkMessage(message, stream, limits);
        return !stopEach;
    };
    const auto handlePage = [&](ReceivedPage &&page) {
        checkReceivedPage(page);
        return !stopEach;
    };
    const bool pages = stream == MessageSchema::Stream::ToWorkstation && (data[1] & 16);
    for (;;) {
        const FrameReader::Outcome outcome
            = pages ? reader.read(peer, handle, handlePage) : reader.read(peer, handle);
        check(reader.bufferedBytes() <= Protocol::HeaderSize + limit + 64 * 1024,
              "the reader holds too much");
        if (outcome == FrameReader::Outcome::Failed) {
            check(reader.bufferedBytes() == 0, "bytes kept after an error");
            check(!reader.error().reason.isEmpty() && !reader.error().code.isEmpty(),
                  "an error without a code or a reason");
            return 0;
        }
        if (outcome == FrameReader::Outcome::Stopped)
            continue; // the owner reads on when it is ready
        if (!peer.arrive())
            return 0;
    }
}
