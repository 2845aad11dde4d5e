#pragma once

#include "MessageSchema.h"
#include "ReceivedPage.h"
#include "channel_global.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCborMap>
#include <QString>

#include <limits>
#include <optional>

namespace Tarvo::Channel {

// Why a stream of frames broke; `code` is one of Protocol::Error.
struct FrameError
{
    QString code;
    QString reason;
};

// What one frame may hold. The payload length is checked as soon as a frame's header is in;
// the structure (items, containers, nesting) is checked by walking the payload before anything
// is built from it. A decoded item costs a few times its one byte on the wire, a container (an
// array, a map, a tagged value) about a hundred bytes, a string its own bytes: so capping the
// items and the containers keeps what a frame costs to decode within a small multiple of its
// size, whatever it holds.
struct TARVO_CHANNEL_EXPORT FrameLimits
{
    static constexpr qint64 Unlimited = std::numeric_limits<qint64>::max();

    qint64 maxPayload = 0;
    qint64 maxItems = Unlimited;
    qint64 maxContainers = Unlimited;
    int maxDepth = std::numeric_limits<int>::max();

    // The limits of a stream's messages: as deep and as many containers as its messages can
    // be (docs/channel.md), any number of items up to what the payload can hold.
    static FrameLimits forStream(MessageSchema::Stream stream, qint64 maxPayload);
};

// The frame that carries `message`: its payload length (4 bytes, big-endian) and its CBOR.
TARVO_CHANNEL_EXPORT QByteArray encodeFrame(const QCborMap &message);

// Cuts a byte stream into frames and decodes each payload to a CBOR map, whatever way the bytes
// are split on arrival. A frame's length is checked against the limit as soon as its header is
// complete, before its payload is waited for; nothing is reserved for a payload in advance, so
// the buffer holds only bytes that did arrive. The payload must be exactly one well-formed CBOR
// map with unique text keys, within the structure limits. After the first error the stream is
// lost: next() keeps returning Error. The limits may change between frames (they grow after
// sign-on).
class TARVO_CHANNEL_EXPORT FrameDecoder final
{
public:
    enum class Result { NeedMore, Message, Error };

    explicit FrameDecoder(FrameLimits limits);

    void setLimits(const FrameLimits &limits) { m_limits = limits; }
    const FrameLimits &limits() const { return m_limits; }

    void append(QByteArrayView bytes);
    // Takes the next whole frame, decoded into `message`. With `page`, a frame that is a page
    // (ReceivedPage::scan) goes there instead, its rows not decoded; `message` is then empty.
    Result next(QCborMap &message, std::optional<ReceivedPage> *page = nullptr);

    bool failed() const { return !m_error.code.isEmpty(); }
    const FrameError &error() const { return m_error; }
    // Bytes received and not yet taken as frames.
    qint64 bufferedBytes() const { return m_buffer.size() - m_offset; }

private:
    Result fail(QString code, QString reason);

    FrameLimits m_limits;
    QByteArray m_buffer;
    qsizetype m_offset = 0; // start of the first frame not yet taken
    FrameError m_error;
};

} // namespace Tarvo::Channel
