#pragma once

#include "framework_global.h"

#include <QString>

// Stored passwords encoded and decoded under the site key of this run's framework
// configuration (StringCodec). EncodeString writes the present form; DecodeString reads both.
TARVO_FRAMEWORK_EXPORT QString EncodeString(const QString &text);
TARVO_FRAMEWORK_EXPORT QString DecodeString(const QString &text);

namespace Tarvo {

// The earlier form of `text`: only to find a user whose FSID `tarvo-admin reencode` has not yet
// rewritten. Never stored.
TARVO_FRAMEWORK_EXPORT QString encodeStringLegacy(const QString &text);
// Whether the stored code `stored`, in either form, is that of `password`. A code with a
// changed character matches nothing, not even an empty password.
TARVO_FRAMEWORK_EXPORT bool storedPasswordMatches(const QString &stored, const QString &password);

} // namespace Tarvo
