#include "FrameCodec.h"

#include "Protocol.h"

#include <QCborStreamReader>
#include <QCborValue>
#include <QSet>
#include <QVarLengthArray>
#include <QtEndian>

namespace Tarvo::Channel {

namespace {

// Why `payload` passes one of the structure limits, found by walking its first item without
// building anything; empty when it stays within them. A payload that is not well-formed is
// left to the decoder, which says what is wrong with it.
QString structureProblem(const QByteArray &payload, const FrameLimits &limits)
{
    QCborStreamReader reader(payload);
    qint64 items = 0;
    qint64 containers = 0;
    int depth = 0;                  // how deep the next item lies: containers and tags around it
    int pendingTags = 0;            // tags read since the last other item; they wrap the next one
    QVarLengthArray<int, 8> levels; // the depth each open container added
    bool started = false;
    for (;;) {
        if (reader.lastError() != QCborError::NoError)
            return {};
        if (started && levels.isEmpty() && pendingTags == 0)
            return {}; // the payload's one item is walked
        if (!reader.hasNext()) {
            if (levels.isEmpty() || !reader.leaveContainer())
                return {};
            depth -= levels.back();
            levels.pop_back();
            continue;
        }
        started = true;
        if (++items > limits.maxItems)
            return QStringLiteral("payload holds more than %1 items").arg(limits.maxItems);
        const bool tag = reader.isTag();
        if (tag || reader.isContainer()) {
            if (depth + pendingTags + 1 > limits.maxDepth)
                return QStringLiteral("payload nests deeper than %1").arg(limits.maxDepth);
            if (++containers > limits.maxContainers)
                return QStringLiteral("payload holds more than %1 containers")
                    .arg(limits.maxContainers);
            const int level = tag ? 0 : pendingTags + 1;
            if (tag) {
                ++pendingTags;
                if (!reader.next())
                    return {};
                continue;
            }
            pendingTags = 0;
            if (!reader.enterContainer())
                return {};
            depth += level;
            levels.append(level);
            continue;
        }
        pendingTags = 0;
        if (!reader.next())
            return {};
    }
}

} // namespace

FrameLimits FrameLimits::forStream(MessageSchema::Stream stream, qint64 maxPayload)
{
    FrameLimits limits;
    limits.maxPayload = maxPayload;
    switch (stream) {
    case MessageSchema::Stream::ToServer:
        // A request is a map; `execute` holds an array of texts, one per batch of a script.
        limits.maxDepth = 2;
        limits.maxContainers = 2;
        limits.maxItems = 65536;
        break;
    case MessageSchema::Stream::ToNoticePort:
    case MessageSchema::Stream::ToListener:
        limits.maxDepth = 1;
        limits.maxContainers = 1;
        limits.maxItems = 64;
        break;
    case MessageSchema::Stream::ToWorkstation:
        // A page: rows of values, a date-time value a tagged text.
        limits.maxDepth = 4;
        break;
    }
    return limits;
}

QByteArray encodeFrame(const QCborMap &message)
{
    const QByteArray payload = message.toCborValue().toCbor();
    QByteArray frame(Protocol::HeaderSize, Qt::Uninitialized);
    qToBigEndian(quint32(payload.size()), frame.data());
    return frame + payload;
}

FrameDecoder::FrameDecoder(FrameLimits limits)
    : m_limits(limits)
{}

void FrameDecoder::append(QByteArrayView bytes)
{
    if (failed() || bytes.isEmpty())
        return;
    // Drop taken frames before growing, so the buffer never holds more than one partial frame
    // plus what arrived since.
    if (m_offset > 0 && (m_offset == m_buffer.size() || m_offset >= m_buffer.size() / 2)) {
        m_buffer.remove(0, m_offset);
        m_offset = 0;
    }
    m_buffer.append(bytes.data(), bytes.size());
}

FrameDecoder::Result FrameDecoder::next(QCborMap &message, std::optional<ReceivedPage> *page)
{
    if (failed())
        return Result::Error;
    const qsizetype available = m_buffer.size() - m_offset;
    if (available < Protocol::HeaderSize)
        return Result::NeedMore;
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData() + m_offset);
    if (qint64(length) > m_limits.maxPayload) {
        return fail(QString(Protocol::Error::FrameTooLarge),
                    QStringLiteral("frame of %1 bytes exceeds the limit of %2 bytes")
                        .arg(length)
                        .arg(m_limits.maxPayload));
    }
    if (available - Protocol::HeaderSize < qint64(length))
        return Result::NeedMore;

    const QByteArray payload
        = QByteArray::fromRawData(m_buffer.constData() + m_offset + Protocol::HeaderSize, length);
    if (page) {
        // A page in the plain form is read in one pass, within the stream's limits by its
        // shape; anything else is walked and decoded below.
        *page = ReceivedPage::scan(payload);
        if (*page) {
            message = QCborMap();
            m_offset += Protocol::HeaderSize + length;
            return Result::Message;
        }
    }
    if (const QString problem = structureProblem(payload, m_limits); !problem.isEmpty())
        return fail(QString(Protocol::Error::Malformed), problem);
    QCborStreamReader reader(payload);
    const QCborValue value = QCborValue::fromCbor(reader);
    if (reader.lastError() != QCborError::NoError)
        return fail(
            QString(Protocol::Error::Malformed),
            QStringLiteral("payload is not valid CBOR: %1").arg(reader.lastError().toString()));
    if (reader.currentOffset() != payload.size())
        return fail(QString(Protocol::Error::Malformed),
                    QStringLiteral("payload holds more than one CBOR item"));
    if (!value.isMap())
        return fail(QString(Protocol::Error::Malformed),
                    QStringLiteral("payload is not a CBOR map"));
    QCborMap map = value.toMap();
    QSet<QString> keys;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        if (!it.key().isString())
            return fail(QString(Protocol::Error::Malformed), QStringLiteral("map key is not text"));
        const QString key = it.key().toString();
        if (keys.contains(key))
            return fail(QString(Protocol::Error::Malformed),
                        QStringLiteral("field \"%1\" appears twice").arg(key));
        keys.insert(key);
    }
    // The decoded map holds copies of its strings, never pointers into the buffer.
    message = std::move(map);
    m_offset += Protocol::HeaderSize + length;
    return Result::Message;
}

FrameDecoder::Result FrameDecoder::fail(QString code, QString reason)
{
    m_error = {std::move(code), std::move(reason)};
    m_buffer.clear();
    m_buffer.squeeze();
    m_offset = 0;
    return Result::Error;
}

} // namespace Tarvo::Channel
