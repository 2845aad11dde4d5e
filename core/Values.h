#pragma once

#include "core_global.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <utility>

class QObject;

// True for a null or invalid value and for an empty text.
TARVO_CORE_EXPORT bool ZQVarIsNull(const QVariant &value);

// Exact, case-sensitive equality of two texts.
TARVO_CORE_EXPORT bool SameStr(const QString &a, const QString &b);

// Sets the property `name` of `object`. A declared property gets `value` converted to its type
// (texts "True"/"False" in any letter case and integers to bool, decimal text to numbers);
// a value that cannot be converted throws ZQException. Any other name becomes a dynamic
// property holding `value` as it is.
TARVO_CORE_EXPORT void SetPropValue(QObject *object, const QString &name, const QVariant &value);

namespace Tarvo {

// Text to Boolean as the settings texts write it: "True"/"False" in any letter case, or an
// integer (0 false, anything else true). `ok` is false for anything else.
TARVO_CORE_EXPORT bool textToBool(const QString &text, bool *ok);

// The key=value pairs of a settings text, split as every such text of the system is: at each
// ";", then at each "=", keeping the first two parts (so a value holding "=" ends there); a piece
// without "=" is passed over. Both the settings string and the channel string are read so.
TARVO_CORE_EXPORT QList<std::pair<QString, QString>> settingsPairs(const QString &text);

} // namespace Tarvo
