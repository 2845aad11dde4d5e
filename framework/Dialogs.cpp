#include "Dialogs.h"

#include "BusyCursor.h"
#include "DialogService.h"

using Tarvo::DialogService;

// No box is ever shown under the busy cursor, whichever service shows it.

void DlgHint(const QString &message, const QString &caption, int flags)
{
    const Tarvo::BusyCursor::Pause notBusy;
    DialogService::instance().show(DialogService::Kind::Hint, message, caption, flags);
}

bool DlgQuery(const QString &message, const QString &caption, int flags)
{
    const Tarvo::BusyCursor::Pause notBusy;
    return DialogService::instance().show(DialogService::Kind::Query, message, caption, flags);
}

void DlgError(const QString &message, const QString &caption)
{
    const Tarvo::BusyCursor::Pause notBusy;
    DialogService::instance().show(DialogService::Kind::Error, message, caption, 0);
}
