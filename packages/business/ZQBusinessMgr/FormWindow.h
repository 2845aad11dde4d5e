#pragma once

class QWidget;

namespace Tarvo::Business {

// Closes `form` as its user would: a tab of the main window together with its frame, a
// window of its own by itself.
void closeFormWindow(QWidget *form);

} // namespace Tarvo::Business
