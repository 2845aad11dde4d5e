#pragma once

#include "channel_global.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCborMap>
#include <QString>

namespace Tarvo::Channel {

// Why a stream of frames broke; `code` is one of Protocol::Error.
struct FrameError
{
    QString code;
    QString reason;
};

// The frame that carries `message`: its payload length (4 bytes, big-endian) and its CBOR.
TARVO_CHANNEL_EXPORT QByteArray encodeFrame(const QCborMap &message);

// Cuts a byte stream into frames and decodes each payload to a CBOR map, whatever way the bytes
// are split on arrival. A frame's length is checked against the limit as soon as its header is
// complete, before its payload is waited for; nothing is reserved for a payload in advance, so
// the buffer holds only bytes that did arrive. The payload must be exactly one well-formed CBOR
// map with unique text keys. After the first error the stream is lost: next() keeps returning
// Error. The limit may change between frames (it grows after sign-on).
class TARVO_CHANNEL_EXPORT FrameDecoder final
{
public:
    enum class Result { NeedMore, Message, Error };

    explicit FrameDecoder(qint64 maxPayload);

    void setMaxPayload(qint64 bytes) { m_maxPayload = bytes; }
    qint64 maxPayload() const { return m_maxPayload; }

    void append(QByteArrayView bytes);
    // Takes the next whole frame, decoded into `message`.
    Result next(QCborMap &message);

    bool failed() const { return !m_error.code.isEmpty(); }
    const FrameError &error() const { return m_error; }
    // Bytes received and not yet taken as frames.
    qint64 bufferedBytes() const { return m_buffer.size() - m_offset; }

private:
    Result fail(QString code, QString reason);

    qint64 m_maxPayload;
    QByteArray m_buffer;
    qsizetype m_offset = 0; // start of the first frame not yet taken
    FrameError m_error;
};

} // namespace Tarvo::Channel
