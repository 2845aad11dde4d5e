#include "Utils.h"

#include "Platform.h"

#include <QWidget>

QString GetComputer()
{
    return Platform::instance().computerName();
}

void ZQMaxForm(QWidget *form)
{
    form->setWindowState((form->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
}
