#pragma once

#include "framework_global.h"

#include <functional>

class QWidget;

namespace Tarvo {

// Runs `work` once `window` has been painted and put on the screen the first time: in the turn
// of the event loop after the one that painted it, so that the work never delays the picture.
// Not at all when the window is destroyed first.
TARVO_FRAMEWORK_EXPORT void afterFirstPaint(QWidget *window, std::function<void()> work);

} // namespace Tarvo
