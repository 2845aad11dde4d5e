#include "FrameReader.h"

#include <QIODevice>

namespace Tarvo::Channel {

namespace {
// Bytes taken from the device at a time: a frame bigger than this arrives over several reads,
// and the decoder keeps only what did arrive.
constexpr qint64 ReadChunk = 64 * 1024;
} // namespace

FrameReader::FrameReader(MessageSchema::Stream stream, qint64 maxPayload)
    : m_stream(stream)
    , m_decoder(FrameLimits::forStream(stream, maxPayload))
{}

void FrameReader::reset(qint64 maxPayload)
{
    m_decoder = FrameDecoder(FrameLimits::forStream(m_stream, maxPayload));
}

void FrameReader::setMaxPayload(qint64 maxPayload)
{
    m_decoder.setLimits(FrameLimits::forStream(m_stream, maxPayload));
}

FrameReader::Outcome
FrameReader::read(QIODevice &device, const Handler &handle, const PageHandler &handlePage)
{
    std::optional<ReceivedPage> page;
    for (;;) {
        QCborMap message;
        switch (m_decoder.next(message, handlePage ? &page : nullptr)) {
        case FrameDecoder::Result::Message:
            if (page) {
                ReceivedPage taken = std::move(*page);
                page.reset();
                if (!handlePage(std::move(taken)))
                    return Outcome::Stopped;
                continue;
            }
            if (!handle(message))
                return Outcome::Stopped;
            continue;
        case FrameDecoder::Result::Error:
            return Outcome::Failed;
        case FrameDecoder::Result::NeedMore:
            break;
        }
        // QIODevice::read(n) allocates n bytes before it reads: ask for no more than is there.
        const qint64 available = device.bytesAvailable();
        if (available <= 0)
            return Outcome::Drained;
        const QByteArray chunk = device.read(qMin(available, ReadChunk));
        if (chunk.isEmpty())
            return Outcome::Drained;
        m_decoder.append(chunk);
    }
}

} // namespace Tarvo::Channel
