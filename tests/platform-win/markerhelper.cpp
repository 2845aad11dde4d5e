// Started by the platform tests. Writes what it was started with into the file named by
// TARVO_MARKER: the window state it was asked for and its arguments, as UTF-8
//     show=<wShowWindow, or "default" when none was given>
//     args=<argument 1>|<argument 2>|...
// The text goes to a side file first and is then renamed, so a reader never sees half of it.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <shellapi.h>

#include <string>

namespace {

std::string utf8(const std::wstring &text)
{
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr,
                                           nullptr);
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), length, nullptr, nullptr);
    return out;
}

} // namespace

int main()
{
    wchar_t marker[MAX_PATH * 4];
    const DWORD markerLength = GetEnvironmentVariableW(L"TARVO_MARKER", marker, MAX_PATH * 4);
    if (markerLength == 0 || markerLength >= MAX_PATH * 4)
        return 2;

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    GetStartupInfoW(&startup);
    std::string text = "show=";
    text += (startup.dwFlags & STARTF_USESHOWWINDOW) ? std::to_string(startup.wShowWindow)
                                                     : std::string("default");
    text += "\nargs=";

    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv)
        return 3;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            text += '|';
        text += utf8(argv[i]);
    }
    LocalFree(argv);
    text += '\n';

    const std::wstring target(marker, markerLength);
    const std::wstring side = target + L".part";
    const HANDLE file = CreateFileW(side.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 4;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    if (!ok || written != text.size())
        return 5;
    return MoveFileExW(side.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 6;
}
