#pragma once

#include "Values.h"
#include "framework_global.h"

#include <QString>

class QWidget;

// The workstation's name.
TARVO_FRAMEWORK_EXPORT QString GetComputer();

// Shows `form` maximised.
TARVO_FRAMEWORK_EXPORT void ZQMaxForm(QWidget *form);

class QSize;

namespace Tarvo {
// Makes `dialog` a fixed dialog of `size` (the size a layout gives it when empty) with the
// close box alone in its title bar: no minimise or maximise in the window flags, Motif hints
// that allow moving and closing only (offerMoveAndCloseOnly), and equal minimum and maximum
// sizes, so that no window manager offers to maximise or resize it.
TARVO_FRAMEWORK_EXPORT void makeFixedDialog(QWidget *dialog, const QSize &size);
} // namespace Tarvo
