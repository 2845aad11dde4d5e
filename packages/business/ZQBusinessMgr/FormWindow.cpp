#include "FormWindow.h"

#include <QMdiSubWindow>

namespace Tarvo::Business {

void closeFormWindow(QWidget *form)
{
    if (auto frame = qobject_cast<QMdiSubWindow *>(form->parentWidget()))
        frame->close();
    else
        form->close();
}

} // namespace Tarvo::Business
