#pragma once

#include "installation_global.h"

#include <QLoggingCategory>

namespace Tarvo::Release {

// Publishing, downloading, installing and recovering releases. Never a key, never a pass.
// (Q_DECLARE_LOGGING_CATEGORY, exported: the release library logs under it too.)
TARVO_INSTALLATION_EXPORT const QLoggingCategory &lcRelease();

} // namespace Tarvo::Release
