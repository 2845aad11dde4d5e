#include "ReleaseLog.h"

namespace Tarvo::Release {

Q_LOGGING_CATEGORY(lcRelease, "tarvo.release", QtWarningMsg)

} // namespace Tarvo::Release
