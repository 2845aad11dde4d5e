#include "ResultCursor.h"

namespace Tarvo::Channel {

ResultCursor::~ResultCursor() = default;

} // namespace Tarvo::Channel
