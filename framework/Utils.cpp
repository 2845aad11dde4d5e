#include "Utils.h"

#include "Platform.h"
#include "WindowManagerHints.h"

#include <QLayout>
#include <QWidget>

using Tarvo::Platform;

QString GetComputer()
{
    return Platform::instance().computerName();
}

void ZQMaxForm(QWidget *form)
{
    form->setWindowState((form->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
}

namespace Tarvo {

void makeFixedDialog(QWidget *dialog, const QSize &size)
{
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                           | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                           | Qt::MSWindowsFixedSizeDialogHint);
    offerMoveAndCloseOnly(dialog);
    if (size.isValid())
        dialog->setFixedSize(size);
    else if (QLayout *layout = dialog->layout())
        layout->setSizeConstraint(QLayout::SetFixedSize);
}

} // namespace Tarvo
