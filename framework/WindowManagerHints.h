#pragma once

#include "framework_global.h"

class QWidget;

namespace Tarvo {

// Tells an X11 window manager that `window` may only be moved and closed: no minimising, no
// maximising, no resizing, no resize handle. Qt writes a window's Motif hints (_MOTIF_WM_HINTS)
// from its flags, but with any function named it adds resizing and a resize handle; these hints
// are written again, over Qt's, each time the window is shown, after Qt has made the native
// window and before it is mapped, where the window manager reads them. Elsewhere (Windows, the
// offscreen platform) nothing is written: the window flags say it all.
TARVO_FRAMEWORK_EXPORT void offerMoveAndCloseOnly(QWidget *window);

} // namespace Tarvo
