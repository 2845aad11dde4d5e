#pragma once

#include "core_global.h"

#include <QLoggingCategory>

namespace Tarvo {

// The core's logging categories. Nothing logged here holds a password or a connection string
// that holds one: connections are described by ConnectionSettings::describe().
TARVO_CORE_EXPORT const QLoggingCategory &lcDatabase();      // "tarvo.database"
TARVO_CORE_EXPORT const QLoggingCategory &lcEngine();        // "tarvo.engine"
TARVO_CORE_EXPORT const QLoggingCategory &lcConfiguration(); // "tarvo.configuration"

} // namespace Tarvo
