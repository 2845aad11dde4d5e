#pragma once

#include <QLoggingCategory>

namespace Tarvo::Release {

// Publishing, downloading, installing and recovering releases. Never a key, never a pass.
Q_DECLARE_LOGGING_CATEGORY(lcRelease)

} // namespace Tarvo::Release
