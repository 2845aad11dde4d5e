#pragma once

// The calls that only the operating system can answer: firewall registration, short paths,
// starting a process hidden, opening a file with the desktop, the taskbar style of a window
// and text files in the system's own encoding. One header, one implementation per system
// (NativePlatformWin.cpp, NativePlatformPosix.cpp); no Qt in the interface or on the Windows
// side, so that the Windows side can be built and tested on its own.

#include <string>
#include <vector>

namespace Tarvo::NativePlatform {

// Adds an enabled authorized application `name` for `imagePath` to the current firewall
// profile. Every failure is swallowed; returns whether the entry was added. Where the system
// has no per-application firewall registry there is nothing to register and it returns false.
bool addFirewallException(const std::wstring &name, const std::wstring &imagePath) noexcept;

// The short (8.3) form of an existing path; empty when the system cannot give one or when it
// would not fit in MAX_PATH - 2 characters, since the restart file cannot use it then.
// Where file names have no short form, the path itself.
std::wstring shortPath(const std::wstring &path);

// Starts `commandLine` as a new process whose window is hidden, without waiting for it and
// without keeping any handle. Returns whether the process was started.
bool startHidden(const std::wstring &commandLine);

// Opens `file` with its associated program ("open" verb, window shown), passing `parameters`.
bool shellOpen(const std::wstring &file, const std::wstring &parameters);

// Gives the top-level window `nativeWindow` (an HWND on Windows) its own taskbar button,
// keeping its visible and minimised state. Does nothing where every top-level window has one.
void setAppWindowStyle(void *nativeWindow);

// Line end of the system's text files: "\r\n" on Windows, "\n" elsewhere.
const char *lineEnd();

// Writes `lines`, each followed by lineEnd(), in the system's code page (the ANSI code page on
// Windows, the locale's encoding elsewhere), creating or replacing `path`. On failure returns
// false and puts the system's reason, in that same encoding, into `error` (when not null).
bool writeSystemTextFile(const std::wstring &path, const std::vector<std::wstring> &lines,
                         std::string *error);

} // namespace Tarvo::NativePlatform
