#pragma once

#include "channel_global.h"

#include <QCborValue>
#include <QVariant>

#include <optional>

namespace Tarvo::Channel {

// One field value of a result on the wire. Null, bool, whole numbers (up to 64 bits signed),
// floating-point numbers, text, bytes and date-times travel as themselves; a date-time as the
// standard CBOR date-time text with milliseconds, with its offset (or "Z") when it has one and
// without when it is local time, so that a database's wall-clock value reads the same on both
// ends. Anything else (a date, a time, an unsigned number beyond 64-bit signed) travels as text.
TARVO_CHANNEL_EXPORT QCborValue encodeValue(const QVariant &value);

// The value `cbor` carries; nothing when it is not one of the forms above (an array, a map, an
// unknown tag, undefined, a simple value).
TARVO_CHANNEL_EXPORT std::optional<QVariant> decodeValue(const QCborValue &cbor);

// Whether decodeValue accepts `cbor`.
TARVO_CHANNEL_EXPORT bool isValue(const QCborValue &cbor);

// An upper bound of the bytes encodeValue(value) takes, without encoding it.
TARVO_CHANNEL_EXPORT qint64 encodedSizeBound(const QVariant &value);

} // namespace Tarvo::Channel
