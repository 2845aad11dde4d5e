#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace Tarvo::MidTier {

// Runs `work` on a thread of its own and waits for its result without freezing the windows:
// meanwhile this thread's event loop runs for everything but user input, so windows repaint and
// timers fire, while mouse clicks, keys and close requests are held back by the window system
// until the wait is over (as they would be for a window that does not respond) — nothing the
// user does runs in the middle of the caller's work.
//
// Gives up after `limitMs` and returns nothing; the work then ends on its own thread and its
// result is dropped. `work` must not touch widgets or objects of this thread.
std::optional<QString> waitWithoutInput(std::function<QString()> work, int limitMs);

} // namespace Tarvo::MidTier
