#include "ValueCodec.h"

#include <QDateTime>

#include <limits>

namespace Tarvo::Channel {

namespace {

// Header of a CBOR item: the initial byte and up to 8 bytes of length or value.
constexpr qint64 ItemHeaderBound = 9;

qint64 utf8Length(QStringView text)
{
    qint64 bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80)
            bytes += 1;
        else if (c < 0x800)
            bytes += 2;
        else if (QChar::isHighSurrogate(c) && i + 1 < text.size()
                 && QChar::isLowSurrogate(text[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else
            bytes += 3; // a lone surrogate becomes U+FFFD, three bytes
    }
    return bytes;
}

} // namespace

QCborValue encodeValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QCborValue(nullptr);
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return QCborValue(value.toBool());
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return QCborValue(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong n = value.toULongLong();
        if (n <= qulonglong(std::numeric_limits<qint64>::max()))
            return QCborValue(qint64(n));
        return QCborValue(QString::number(n));
    }
    case QMetaType::Float:
    case QMetaType::Double:
        return QCborValue(value.toDouble());
    case QMetaType::QString:
        return QCborValue(value.toString());
    case QMetaType::QByteArray:
        return QCborValue(value.toByteArray());
    case QMetaType::QDateTime: {
        const QDateTime dateTime = value.toDateTime();
        if (!dateTime.isValid())
            return QCborValue(nullptr);
        // The CBOR date-time text has four-digit years only.
        if (dateTime.date().year() < 0 || dateTime.date().year() > 9999)
            return QCborValue(dateTime.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
        return QCborValue(dateTime);
    }
    case QMetaType::QDate:
        return QCborValue(value.toDate().toString(Qt::ISODate));
    case QMetaType::QTime:
        return QCborValue(value.toTime().toString(Qt::ISODateWithMs));
    default:
        return QCborValue(value.toString());
    }
}

std::optional<QVariant> decodeValue(const QCborValue &cbor)
{
    switch (cbor.type()) {
    case QCborValue::Null:
        return QVariant();
    case QCborValue::False:
    case QCborValue::True:
        return QVariant(cbor.toBool());
    case QCborValue::Integer:
        return QVariant(qlonglong(cbor.toInteger()));
    case QCborValue::Double:
        return QVariant(cbor.toDouble());
    case QCborValue::String:
        return QVariant(cbor.toString());
    case QCborValue::ByteArray:
        return QVariant(cbor.toByteArray());
    case QCborValue::DateTime: {
        const QDateTime dateTime = cbor.toDateTime();
        if (!dateTime.isValid())
            return std::nullopt;
        return QVariant(dateTime);
    }
    default:
        return std::nullopt;
    }
}

bool isValue(const QCborValue &cbor)
{
    // What decodeValue() takes, without making the value: the schema checks every cell of a
    // page before the rows are decoded once.
    switch (cbor.type()) {
    case QCborValue::Null:
    case QCborValue::False:
    case QCborValue::True:
    case QCborValue::Integer:
    case QCborValue::Double:
    case QCborValue::String:
    case QCborValue::ByteArray:
        return true;
    case QCborValue::DateTime:
        return cbor.toDateTime().isValid();
    default:
        return false;
    }
}

qint64 encodedSizeBound(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return 1;
    switch (value.metaType().id()) {
    case QMetaType::QString:
        return ItemHeaderBound + utf8Length(value.toString());
    case QMetaType::QByteArray:
        return ItemHeaderBound + value.toByteArray().size();
    case QMetaType::QDateTime:
        // tag, text header, "yyyy-MM-ddTHH:mm:ss.zzz+hh:mm" (longer years as text included)
        return 2 + ItemHeaderBound + 40;
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Float:
    case QMetaType::Double:
        return ItemHeaderBound;
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return ItemHeaderBound + 20;
    default:
        return ItemHeaderBound + utf8Length(value.toString());
    }
}

} // namespace Tarvo::Channel
