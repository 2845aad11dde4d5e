#pragma once

#include "framework_global.h"

class QWidget;

namespace Tarvo {

// What assistive tools are told about a window. A screen reader announces what a person sees:
// a control that shows text by that text, an input by the label beside it (QLabel::setBuddy,
// or the label's text as accessible name where Qt does not follow buddies, as for item views).
// The component name (objectName) is no announcement; it goes into the accessible
// description, so that automated drivers still find a control by it.
//
// describeComponents() gives `window` and every named control in it that description; call it
// once a window has built its controls.
TARVO_FRAMEWORK_EXPORT void describeComponents(QWidget *window);

} // namespace Tarvo
