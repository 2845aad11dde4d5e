#include "ReleaseSource.h"

namespace Tarvo::Release {

ReleaseSource::~ReleaseSource() = default;

} // namespace Tarvo::Release
