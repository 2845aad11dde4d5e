#pragma once

#include "framework_global.h"

#include <QString>

// Stored passwords encoded and decoded under the site key of this run's framework
// configuration (StringCodec).
TARVO_FRAMEWORK_EXPORT QString EncodeString(const QString &text);
TARVO_FRAMEWORK_EXPORT QString DecodeString(const QString &text);
