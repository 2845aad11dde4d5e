#pragma once

#include "framework_global.h"

#include <QObject>

class QApplication;

namespace Tarvo {

// Enter (Return, or Enter on the keypad) while a push button or a tool button has the focus
// presses that button, in every window; Enter anywhere else goes on to the window, where a
// dialog's default button takes it. Qt alone presses a focused button on Enter only when it is an
// auto-default button of a dialog: the buttons of a window that is no dialog, and those a dialog
// keeps from becoming its default (a dialog without a default button, whose first focused
// auto-default button Qt would keep as its default), pass Enter on to the default button.
// Check boxes and radio buttons are left alone: Enter on them presses the default button.
//
// One filter on the application serves all windows, also those the packages make; the program's
// application object installs it (ErrorHandlingApplication).
class TARVO_FRAMEWORK_EXPORT EnterPressesFocusedButton final : public QObject
{
    Q_OBJECT

public:
    // Installs the filter on `application` once; later calls do nothing.
    static void install(QApplication *application);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit EnterPressesFocusedButton(QObject *parent);
};

} // namespace Tarvo
