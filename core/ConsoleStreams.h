#pragma once

#include "core_global.h"

class QTextStream;

namespace Tarvo {

// Standard output, error and input of the console programs (tarvo-admin, tarvo-release,
// tarvo-appserver) as text streams in the encoding of the console and of the files scripts
// redirect them to: the ANSI code page on Windows (936 on the Chinese workstations), UTF-8
// elsewhere. Qt's streams would use UTF-8 everywhere. Made at first use, one each per process.
TARVO_CORE_EXPORT QTextStream &consoleOut();
TARVO_CORE_EXPORT QTextStream &consoleErr();
TARVO_CORE_EXPORT QTextStream &consoleIn();

} // namespace Tarvo
