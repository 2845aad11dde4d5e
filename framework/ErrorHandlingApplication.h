#pragma once

#include "framework_global.h"

#include <QApplication>

namespace Tarvo {

// The application object with the general error handling: an error that escapes an event
// handler is shown to the user in the error box and the event is dropped, so the window that
// raised it stays usable. reportError() is the same report for code outside the event loop.
// It also gives every window the keyboard's rule for buttons: Enter presses the focused button
// (EnterPressesFocusedButton).
class TARVO_FRAMEWORK_EXPORT ErrorHandlingApplication : public QApplication
{
    Q_OBJECT

public:
    ErrorHandlingApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    static void reportError(const QString &message);

private:
    bool m_firstWindowExposed = false;
};

} // namespace Tarvo
