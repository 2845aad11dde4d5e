#include "ErrorHandlingApplication.h"

#include "Dialogs.h"
#include "EnterPressesFocusedButton.h"
#include "FrameworkLog.h"
#include "ZQException.h"

namespace Tarvo {

ErrorHandlingApplication::ErrorHandlingApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    EnterPressesFocusedButton::install(this);
}

bool ErrorHandlingApplication::notify(QObject *receiver, QEvent *event)
{
    if (!m_firstWindowExposed && event->type() == QEvent::Expose && receiver->isWindowType()) {
        m_firstWindowExposed = true;
        qCDebug(lcStartup) << "first window shown";
    }
    try {
        return QApplication::notify(receiver, event);
    } catch (const ZQException &error) {
        reportError(error.message());
    } catch (const std::exception &error) {
        reportError(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        reportError(QStringLiteral("发生未知错误。"));
    }
    return false;
}

void ErrorHandlingApplication::reportError(const QString &message)
{
    static bool reporting = false;
    qCWarning(lcErrors).noquote() << message;
    if (reporting)
        return; // an error while showing an error: the log line must do
    reporting = true;
    try {
        DlgError(message);
    } catch (...) {
    }
    reporting = false;
}

} // namespace Tarvo
