#pragma once

#include "core_global.h"

#include <QString>

namespace Tarvo {

// What a save through QSettings leaves when its process dies in the middle: the lock file
// "<file>.lock" (QLockFile), and perhaps the new contents under a temporary name
// "<file>.XXXXXX" that was about to replace the file. The file itself is always whole.
//
// Left alone these cost the next save dearly: a lock file killed before its owner wrote its
// process id into it looks held to QLockFile until it is 30 s old, so the next save of the file
// waits that long; and the temporaries stay beside the file for ever, one more for each
// interrupted save.
//
// clearBefore(file) is called before each save. When it finds a lock file that no live process
// holds (QLockFile's own check of the process id, or, for an empty one, that nobody holds its
// file lock and it is older than a writer ever leaves it empty), it removes the lock and, while
// it holds the lock itself, the temporaries of the save that died: files named like Qt's
// temporaries of that file and written since that save took its lock. Nothing is removed while a
// live process saves the file.
class TARVO_CORE_EXPORT InterruptedSave
{
public:
    // Removes what an interrupted save of `fileName` left; returns how many temporaries.
    static int clearBefore(const QString &fileName);

    // How old an empty lock file must be before it counts as abandoned: a live writer fills its
    // lock file a few system calls after making it.
    static constexpr int EmptyLockGraceMs = 100;
};

} // namespace Tarvo
