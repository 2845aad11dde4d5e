#pragma once

#include "framework_global.h"

#include <QString>

// The three message boxes of the system, shown through DialogService.

// Information box; the icon flag is always 64 (information).
TARVO_FRAMEWORK_EXPORT void DlgHint(const QString &message,
                                    const QString &caption = QStringLiteral("提示"), int flags = 64);
// Yes/no question; true when confirmed.
TARVO_FRAMEWORK_EXPORT bool DlgQuery(const QString &message,
                                     const QString &caption = QStringLiteral("询问"), int flags = 0);
// Error box.
TARVO_FRAMEWORK_EXPORT void DlgError(const QString &message,
                                     const QString &caption = QStringLiteral("错误"));
