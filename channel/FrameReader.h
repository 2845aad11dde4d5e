#pragma once

#include "FrameCodec.h"
#include "MessageSchema.h"
#include "channel_global.h"

#include <QCborMap>

#include <functional>

class QIODevice;

namespace Tarvo::Channel {

// The one way a connection of the channel or of the notice port reads what its peer sends, so
// that a limit set here holds for all of them. It takes the bytes its socket holds a bounded
// chunk at a time, cuts them into frames within the limits of the stream
// (FrameLimits::forStream: length first, then the structure, before anything is built) and
// hands each message to its owner, which checks it against the schema in its own state.
//
// The owner's handler says whether to go on. When it says no (it is closing, or it holds back
// until what it owes the peer is written), the rest stays where it is — decoded frames in the
// reader, bytes in the socket, whose bounded read buffer then makes TCP slow the peer down —
// until read() is called again.
class TARVO_CHANNEL_EXPORT FrameReader final
{
public:
    enum class Outcome {
        Drained, // everything the device held is taken
        Stopped, // the handler asked to stop; read() goes on from there
        Failed,  // the stream broke; error() says why, and nothing more is read
    };
    using Handler = std::function<bool(const QCborMap &message)>;
    // Takes a page whose rows are left in their CBOR (ReceivedPage); pages go to `handle` as
    // maps when there is none.
    using PageHandler = std::function<bool(ReceivedPage &&page)>;

    FrameReader(MessageSchema::Stream stream, qint64 maxPayload);

    // A new connection: forgets what was buffered and any error.
    void reset(qint64 maxPayload);
    // The frame limit in force from the next frame on (it grows after sign-on).
    void setMaxPayload(qint64 maxPayload);
    qint64 maxPayload() const { return m_decoder.limits().maxPayload; }

    Outcome read(QIODevice &device, const Handler &handle, const PageHandler &handlePage = {});

    bool failed() const { return m_decoder.failed(); }
    const FrameError &error() const { return m_decoder.error(); }
    // Bytes taken from the device and not yet handed on as messages.
    qint64 bufferedBytes() const { return m_decoder.bufferedBytes(); }

private:
    MessageSchema::Stream m_stream;
    FrameDecoder m_decoder;
};

} // namespace Tarvo::Channel
