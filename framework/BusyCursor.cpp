#include "BusyCursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace Tarvo {

namespace {
// Everything runs on the user-interface thread.
int guards = 0;
int pauses = 0;
bool shown = false;
} // namespace

BusyCursor::BusyCursor()
{
    ++guards;
    update();
}

BusyCursor::~BusyCursor()
{
    --guards;
    update();
}

bool BusyCursor::isShown()
{
    return shown;
}

void BusyCursor::update()
{
    const bool wanted = guards > 0 && pauses == 0 && qobject_cast<QGuiApplication *>(qApp);
    if (wanted == shown)
        return;
    if (wanted)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
    shown = wanted;
}

BusyCursor::Pause::Pause()
{
    ++pauses;
    BusyCursor::update();
}

BusyCursor::Pause::~Pause()
{
    --pauses;
    BusyCursor::update();
}

} // namespace Tarvo
