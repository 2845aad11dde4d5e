#include "Dialogs.h"

#include "DialogService.h"

void DlgHint(const QString &message, const QString &caption, int flags)
{
    DialogService::instance().show(DialogService::Kind::Hint, message, caption, flags);
}

bool DlgQuery(const QString &message, const QString &caption, int flags)
{
    return DialogService::instance().show(DialogService::Kind::Query, message, caption, flags);
}

void DlgError(const QString &message, const QString &caption)
{
    DialogService::instance().show(DialogService::Kind::Error, message, caption, 0);
}
