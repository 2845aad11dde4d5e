#include "BillNoticeFrame.h"

#include <QCborMap>
#include <QCborValue>
#include <QtEndian>

namespace Tarvo::Wire {

namespace {

QByteArray frame(const QCborMap &map)
{
    const QByteArray payload = map.toCborValue().toCbor();
    QByteArray framed(4, Qt::Uninitialized);
    qToBigEndian(quint32(payload.size()), framed.data());
    return framed + payload;
}

std::optional<QCborMap> readMap(const QByteArray &payload, const QString &type)
{
    QCborParserError error;
    const QCborValue value = QCborValue::fromCbor(payload, &error);
    if (error.error != QCborError::NoError || !value.isMap())
        return std::nullopt;
    const QCborMap map = value.toMap();
    if (map.value(QStringLiteral("type")).toString() != type)
        return std::nullopt;
    return map;
}

} // namespace

QByteArray helloFrame(const QByteArray &clientId)
{
    return frame({{QStringLiteral("type"), QStringLiteral("hello")}, {QStringLiteral("clientId"), clientId}});
}

QByteArray billFrame(const BillNotice &notice)
{
    return frame({{QStringLiteral("type"), QStringLiteral("bill")},
                  {QStringLiteral("tranType"), notice.tranType},
                  {QStringLiteral("interId"), notice.interId},
                  {QStringLiteral("billNo"), notice.billNo}});
}

std::optional<QByteArray> takeFrame(QByteArray &buffer, bool *error)
{
    *error = false;
    if (buffer.size() < 4)
        return std::nullopt;
    const quint32 size = qFromBigEndian<quint32>(buffer.constData());
    if (size > quint32(MaxFrameSize)) {
        *error = true;
        return std::nullopt;
    }
    if (buffer.size() < qsizetype(4 + size))
        return std::nullopt;
    QByteArray payload = buffer.mid(4, size);
    buffer.remove(0, 4 + size);
    return payload;
}

std::optional<BillNotice> readBillNotice(const QByteArray &payload)
{
    const auto map = readMap(payload, QStringLiteral("bill"));
    if (!map)
        return std::nullopt;
    const QCborValue tranType = map->value(QStringLiteral("tranType"));
    const QCborValue interId = map->value(QStringLiteral("interId"));
    const QCborValue billNo = map->value(QStringLiteral("billNo"));
    if (!tranType.isInteger() || !interId.isInteger() || !billNo.isString())
        return std::nullopt;
    return BillNotice{int(tranType.toInteger()), int(interId.toInteger()), billNo.toString()};
}

std::optional<QByteArray> readHello(const QByteArray &payload)
{
    const auto map = readMap(payload, QStringLiteral("hello"));
    if (!map || !map->value(QStringLiteral("clientId")).isByteArray())
        return std::nullopt;
    return map->value(QStringLiteral("clientId")).toByteArray();
}

} // namespace Tarvo::Wire
