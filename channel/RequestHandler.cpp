#include "RequestHandler.h"

namespace Tarvo::Channel {

RequestHandler::~RequestHandler() = default;

} // namespace Tarvo::Channel
