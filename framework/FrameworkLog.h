#pragma once

#include "framework_global.h"

#include <QLoggingCategory>

namespace Tarvo {

// The framework's logging categories.
TARVO_FRAMEWORK_EXPORT const QLoggingCategory &lcPackages(); // "tarvo.packages"
TARVO_FRAMEWORK_EXPORT const QLoggingCategory &lcRights();   // "tarvo.rights"
TARVO_FRAMEWORK_EXPORT const QLoggingCategory &lcErrors();   // "tarvo.errors"
// "tarvo.startup": off by default; the start-up benchmark switches it on to see when the first
// window appears.
TARVO_FRAMEWORK_EXPORT const QLoggingCategory &lcStartup();

} // namespace Tarvo
