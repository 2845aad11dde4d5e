#include "DialogService.h"

#include "BusyCursor.h"

#include <QApplication>
#include <QMessageBox>

namespace Tarvo {

namespace {
std::unique_ptr<DialogService> &installed()
{
    static std::unique_ptr<DialogService> service;
    return service;
}
} // namespace

DialogService &DialogService::instance()
{
    static MessageBoxDialogService builtIn;
    return installed() ? *installed() : builtIn;
}

std::unique_ptr<DialogService> DialogService::install(std::unique_ptr<DialogService> service)
{
    std::swap(installed(), service);
    return service;
}

bool MessageBoxDialogService::show(Kind kind, const QString &message, const QString &caption, int)
{
    const Tarvo::BusyCursor::Pause notBusy; // also for callers that come past the Dlg functions
    QWidget *parent = QApplication::activeWindow();
    switch (kind) {
    case Kind::Hint:
        QMessageBox::information(parent, caption, message);
        return true;
    case Kind::Error:
        QMessageBox::critical(parent, caption, message);
        return true;
    case Kind::Query:
        return QMessageBox::question(parent, caption, message,
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
               == QMessageBox::Yes;
    }
    return false;
}

} // namespace Tarvo
