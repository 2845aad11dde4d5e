#pragma once

#include "framework_global.h"

namespace Tarvo {

// The hourglass while a window waits for the database or the system, for the lifetime of the
// object. The one busy cursor of the program: guards may nest and still show one cursor, and
// while a message box is up (a Pause, which the framework's boxes take) none shows, so the
// user never meets an hourglass over a question or an error.
class TARVO_FRAMEWORK_EXPORT BusyCursor final
{
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;

    // Whether the busy cursor shows now.
    static bool isShown();

    // Takes the busy cursor away for its lifetime; the guards still alive afterwards show it
    // again.
    class TARVO_FRAMEWORK_EXPORT Pause final
    {
    public:
        Pause();
        ~Pause();
        Pause(const Pause &) = delete;
        Pause &operator=(const Pause &) = delete;
    };

private:
    static void update();
};

} // namespace Tarvo
