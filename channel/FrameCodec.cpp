#include "FrameCodec.h"

#include "Protocol.h"

#include <QCborStreamReader>
#include <QCborValue>
#include <QSet>
#include <QtEndian>

namespace Tarvo::Channel {

QByteArray encodeFrame(const QCborMap &message)
{
    const QByteArray payload = message.toCborValue().toCbor();
    QByteArray frame(Protocol::HeaderSize, Qt::Uninitialized);
    qToBigEndian(quint32(payload.size()), frame.data());
    return frame + payload;
}

FrameDecoder::FrameDecoder(qint64 maxPayload)
    : m_maxPayload(maxPayload)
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

FrameDecoder::Result FrameDecoder::next(QCborMap &message)
{
    if (failed())
        return Result::Error;
    const qsizetype available = m_buffer.size() - m_offset;
    if (available < Protocol::HeaderSize)
        return Result::NeedMore;
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData() + m_offset);
    if (qint64(length) > m_maxPayload) {
        return fail(QString(Protocol::Error::FrameTooLarge),
                    QStringLiteral("frame of %1 bytes exceeds the limit of %2 bytes")
                        .arg(length)
                        .arg(m_maxPayload));
    }
    if (available - Protocol::HeaderSize < qint64(length))
        return Result::NeedMore;

    const QByteArray payload
        = QByteArray::fromRawData(m_buffer.constData() + m_offset + Protocol::HeaderSize, length);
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
