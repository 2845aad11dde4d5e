#include "NativePlatform.h"

#include <cerrno>
#include <clocale>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace Tarvo::NativePlatform {

namespace {

std::string toNarrow(const std::wstring &text)
{
    return std::filesystem::path(text).string();
}

// Runs argv as a grandchild so that nothing is left for us to reap and the new process
// outlives us, as a process started from the desktop does.
bool spawnDetached(const std::vector<std::string> &args, bool silenceOutput)
{
    std::vector<char *> argv;
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        setsid();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (silenceOutput) {
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 1, 0);
        }
        pid_t grandchild = 0;
        const int rc = posix_spawnp(&grandchild, argv[0], &actions, nullptr, argv.data(), environ);
        _exit(rc == 0 ? 0 : 127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

bool addFirewallException(const std::wstring &, const std::wstring &) noexcept
{
    // Desktop firewalls here filter by port, not by program: nothing to register.
    return false;
}

std::wstring shortPath(const std::wstring &path)
{
    // Names have no 8.3 form; the caller quotes paths that hold blanks.
    return path;
}

bool startHidden(const std::wstring &commandLine)
{
    return spawnDetached({"/bin/sh", "-c", toNarrow(commandLine)}, true);
}

bool shellOpen(const std::wstring &file, const std::wstring &parameters)
{
    if (!parameters.empty()) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(file, ec)
            && access(toNarrow(file).c_str(), X_OK) == 0)
            return spawnDetached({toNarrow(file), toNarrow(parameters)}, false);
    }
    return spawnDetached({"xdg-open", toNarrow(file)}, true);
}

void setAppWindowStyle(void *)
{
    // Every top-level window without a transient parent has its own taskbar entry.
}

const char *lineEnd()
{
    return "\n";
}

bool writeSystemTextFile(const std::wstring &path, const std::vector<std::wstring> &lines,
                         std::string *error)
{
    std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    if (!out) {
        if (error)
            *error = std::strerror(errno);
        return false;
    }
    for (const std::wstring &line : lines)
        out << toNarrow(line) << lineEnd();
    out.flush();
    if (!out) {
        if (error)
            *error = std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace Tarvo::NativePlatform
