// The Windows side of the platform layer, run for real: files, processes, windows and COM of
// the system it runs on (Wine or Windows). Run by doctest: its options select cases
// (-tc=shortPath, -sc="*blanks*"); the run ends with the line "N passed, N failed".

#define DOCTEST_CONFIG_IMPLEMENT
#include "NativePlatform.h"
#include "firewallstandin.h"
#include "printable.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <objbase.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace NP = Tarvo::NativePlatform;

namespace {

// Long enough for a cold Wine to start cmd.exe; the wait ends as soon as the file is there.
constexpr ULONGLONG markerWaitMs = 20000;

struct Fixture
{
    std::wstring root;   // long form, no trailing backslash
    std::wstring helper; // markerhelper.exe beside this program
};

Fixture fixture;

std::wstring longPath(const std::wstring &path)
{
    std::wstring buffer(32768, L'\0');
    const DWORD length = GetLongPathNameW(path.c_str(), buffer.data(),
                                          static_cast<DWORD>(buffer.size()));
    if (length == 0 || length >= buffer.size())
        return {};
    buffer.resize(length);
    return buffer;
}

// The short form as the system gives it, without any length limit: what shortPath is held to.
std::wstring systemShortPath(const std::wstring &path)
{
    std::wstring buffer(32768, L'\0');
    const DWORD length = GetShortPathNameW(path.c_str(), buffer.data(),
                                           static_cast<DWORD>(buffer.size()));
    if (length == 0 || length >= buffer.size())
        return {};
    buffer.resize(length);
    return buffer;
}

// Deletes a folder tree, deep paths included (\\?\ form expected).
void removeTree(const std::wstring &folder)
{
    WIN32_FIND_DATAW entry;
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = folder + L"\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeTree(path);
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(search, &entry));
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

bool exists(const std::wstring &path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void makeDirectory(const std::wstring &path)
{
    if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        FAIL("cannot create folder " << TarvoTest::printable(path));
}

void makeFile(const std::wstring &path, const std::string &bytes)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    REQUIRE_MESSAGE(file != INVALID_HANDLE_VALUE, ("cannot create " + TarvoTest::printable(path)));
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                              nullptr);
    CloseHandle(file);
    REQUIRE((ok && written == bytes.size()));
}

std::optional<std::string> readBytes(const std::wstring &path)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::string bytes;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0)
        bytes.append(chunk, got);
    CloseHandle(file);
    return bytes;
}

// Waits for a file that another process writes in one go (side file, then rename).
std::string waitForFile(const std::wstring &path)
{
    const ULONGLONG deadline = GetTickCount64() + markerWaitMs;
    while (GetTickCount64() < deadline) {
        if (const auto bytes = readBytes(path))
            return *bytes;
        Sleep(50);
    }
    FAIL("nothing wrote " << TarvoTest::printable(path) << " within " << markerWaitMs / 1000 << " s");
    return {};
}

// Where the next started helper or batch file reports; the child inherits our environment.
std::wstring prepareMarker(const std::wstring &name)
{
    const std::wstring marker = fixture.root + L"\\" + name;
    DeleteFileW(marker.c_str());
    SetEnvironmentVariableW(L"TARVO_MARKER", marker.c_str());
    return marker;
}

std::wstring inQuotes(const std::wstring &text)
{
    return L"\"" + text + L"\"";
}

bool underWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

bool progIdRegistered(const wchar_t *progId)
{
    CLSID clsid;
    return SUCCEEDED(CLSIDFromProgID(progId, &clsid));
}

// ---- shortPath ---------------------------------------------------------------------------

TEST_CASE("shortPath")
{
    SUBCASE("folder name with blanks") {
        const std::wstring folder = fixture.root + L"\\Tarvo test folder";
        makeDirectory(folder);
        const std::wstring file = folder + L"\\file with blanks.txt";
        makeFile(file, "x");

        const std::wstring result = NP::shortPath(file);
        REQUIRE(!result.empty());
        // Wine and NTFS with 8.3 names give every long name a short alias; on a volume where
        // short names are switched off the path would come back unchanged.
        TARVO_COMPARE(result.find(L' '), std::wstring::npos);
        TARVO_COMPARE(longPath(result), file);
    }

    struct Missing
    {
        const char *name;
        std::wstring path;
    };
    const std::vector<Missing> missing = {
        {"missing folder", fixture.root + L"\\no such folder\\Tarvo.exe"},
        {"missing file in an existing folder", fixture.root + L"\\no such file.exe"},
        {"empty path", L""},
    };
    for (const Missing &row : missing) {
        SUBCASE((std::string(row.name) + " gives empty").c_str()) { TARVO_COMPARE(NP::shortPath(row.path), std::wstring()); }
    }

    // A short path that needs more than the 259 characters offered counts as none. The path is
    // built from names that are their own short form, so its short length is known exactly.
    struct Boundary
    {
        const char *name;
        std::size_t shortLength;
        bool returned;
    };
    const std::vector<Boundary> boundaries = {
        {"longest short path that fits (258)", 258, true},
        {"one character too long (259)", 259, false},
        {"far too long (320)", 320, false},
    };
    for (const Boundary &row : boundaries) {
        SUBCASE(row.name) {
            const std::wstring base = L"\\\\?\\" + fixture.root + L"\\LEN"
                                      + std::to_wstring(row.shortLength);
            makeDirectory(base);
            const std::size_t baseLength = systemShortPath(base).size();
            REQUIRE((baseLength > 0 && baseLength + 2 <= row.shortLength));

            std::wstring path = base;
            std::size_t missingChars = row.shortLength - baseLength;
            while (missingChars > 10) {
                path += L"\\DDDDDDDD";
                makeDirectory(path);
                missingChars -= 9;
            }
            // The last name, backslash included, takes the remaining 2..10 characters.
            const std::size_t nameChars = missingChars - 1;
            path += L"\\" + (nameChars <= 8 ? std::wstring(nameChars, L'F')
                                            : std::wstring(nameChars - 4, L'F') + L".TXT");
            makeFile(path, "x");

            const std::wstring expected = systemShortPath(path);
            TARVO_COMPARE(expected.size(), row.shortLength);
            TARVO_COMPARE(NP::shortPath(path), row.returned ? expected : std::wstring());
        }
    }
}

// ---- writeSystemTextFile -----------------------------------------------------------------

// 测试 ("test") in the ANSI code pages the tests are run with; 1252 has no such characters
// and the conversion puts its default character in their place.
std::optional<std::string> chineseInAcp()
{
    static const std::map<UINT, std::string> bytes = {
        {936, "\xB2\xE2\xCA\xD4"},
        {1252, "??"},
        {65001, "\xE6\xB5\x8B\xE8\xAF\x95"},
    };
    const auto it = bytes.find(GetACP());
    if (it == bytes.end())
        return std::nullopt;
    return it->second;
}

TEST_CASE("writeSystemTextFile")
{
    struct Written
    {
        const char *name;
        std::vector<std::wstring> lines;
        std::string expected;
        bool dependsOnCodePage = false;
    };
    const std::string chinese = chineseInAcp().value_or(std::string());
    const std::vector<Written> written = {
        {"restart file",
         {L"C:\\PROGRA~1\\Tarvo\\Tarvo.exe", L"cls", L"exit"},
         "C:\\PROGRA~1\\Tarvo\\Tarvo.exe\r\ncls\r\nexit\r\n"},
        {"Chinese line in the ANSI code page",
         {L"C:\\PROGRA~1\\Tarvo\\Tarvo.exe", L"rem \u6D4B\u8BD5", L"exit"},
         "C:\\PROGRA~1\\Tarvo\\Tarvo.exe\r\nrem " + chinese + "\r\nexit\r\n", true},
        {"empty line kept", {L"cls", L"", L"exit"}, "cls\r\n\r\nexit\r\n"},
        {"no lines", {}, ""},
    };
    for (const Written &row : written) {
        SUBCASE(row.name) {
            if (row.dependsOnCodePage)
                REQUIRE_MESSAGE(chineseInAcp().has_value(),
                                ("no expected bytes for ANSI code page " + std::to_string(GetACP())));
            const std::wstring path = fixture.root + L"\\restart written.bat";
            DeleteFileW(path.c_str());
            std::string error;
            REQUIRE(NP::writeSystemTextFile(path, row.lines, &error));
            TARVO_COMPARE(error, std::string());
            TARVO_COMPARE(readBytes(path).value_or("<unreadable>"), row.expected);
        }
    }

    SUBCASE("replaces a longer file") {
        const std::wstring path = fixture.root + L"\\restart replaced.bat";
        makeFile(path, std::string(1000, 'x'));
        std::string error;
        REQUIRE(NP::writeSystemTextFile(path, {L"exit"}, &error));
        TARVO_COMPARE(readBytes(path).value_or("<unreadable>"), std::string("exit\r\n"));
    }

    struct Refused
    {
        const char *name;
        std::wstring path;
    };
    const std::vector<Refused> refused = {
        {"missing folder", fixture.root + L"\\no such folder\\restart.bat"},
        {"path is a folder", fixture.root},
    };
    for (const Refused &row : refused) {
        SUBCASE((std::string(row.name) + " fails with the system's reason").c_str()) {
                      std::string error;
                      REQUIRE(!NP::writeSystemTextFile(row.path, {L"exit"}, &error));
                      REQUIRE(!error.empty());
                      REQUIRE_MESSAGE(error.find("system error") == std::string::npos, error);
                      REQUIRE_MESSAGE((error.back() != '\n' && error.back() != '\r'), error);
                      // Callers that do not want the reason pass no string.
                      REQUIRE(!NP::writeSystemTextFile(row.path, {L"exit"}, nullptr));
                  }
    }
}

// ---- startHidden and shellOpen -----------------------------------------------------------

TEST_CASE("startHidden and shellOpen")
{
    // The restart flow: a batch file written in the system's encoding, started hidden.
    struct Batch
    {
        const char *name;
        std::wstring (*commandLine)(const std::wstring &batch);
    };
    const std::vector<Batch> batches = {
        {"by its quoted path", [](const std::wstring &batch) { return inQuotes(batch); }},
        {"by its short path", [](const std::wstring &batch) { return NP::shortPath(batch); }},
        {"through cmd /c",
         [](const std::wstring &batch) { return L"cmd.exe /c \"" + inQuotes(batch) + L"\""; }},
    };
    int index = 0;
    for (const Batch &row : batches) {
        const std::wstring id = std::to_wstring(++index);
        SUBCASE((std::string("startHidden: batch file ") + row.name + " writes its marker").c_str()) {
                      const std::wstring folder = fixture.root + L"\\Tarvo test folder";
                      makeDirectory(folder);
                      const std::wstring batch = folder + L"\\write marker " + id + L".bat";
                      std::string error;
                      REQUIRE_MESSAGE(NP::writeSystemTextFile(
                                          batch,
                                          {L"@echo off", L"echo started>\"%TARVO_MARKER%.part\"",
                                           L"move /y \"%TARVO_MARKER%.part\" \"%TARVO_MARKER%\" >nul",
                                           L"exit"},
                                          &error),
                                      error);
                      const std::wstring marker = prepareMarker(L"batch marker " + id + L".txt");
                      const std::wstring commandLine = row.commandLine(batch);
                      REQUIRE(!commandLine.empty());
                      REQUIRE(NP::startHidden(commandLine));
                      TARVO_COMPARE(waitForFile(marker), std::string("started\r\n"));
                  }
    }

    SUBCASE("startHidden: program is asked for a hidden window and gets its arguments") {
        const std::wstring marker = prepareMarker(L"hidden helper marker.txt");
        REQUIRE(NP::startHidden(inQuotes(fixture.helper) + L" alpha \"beta gamma\""));
        TARVO_COMPARE(waitForFile(marker),
                      "show=" + std::to_string(SW_HIDE) + "\nargs=alpha|beta gamma\n");
    }

    SUBCASE("startHidden: missing program fails") {
        REQUIRE(!NP::startHidden(inQuotes(fixture.root + L"\\no such program.exe") + L" x"));
    }

    struct Opened
    {
        const char *name;
        std::wstring parameters;
        std::string arguments;
    };
    const std::vector<Opened> opened = {
        {"with parameters", L"one \"two words\"", "one|two words"},
        {"without parameters", L"", ""},
    };
    for (const Opened &row : opened) {
        SUBCASE((std::string("shellOpen: program ") + row.name).c_str()) {
            const std::wstring marker = prepareMarker(L"opened helper marker.txt");
            REQUIRE(NP::shellOpen(fixture.helper, row.parameters));
            TARVO_COMPARE(waitForFile(marker),
                          "show=" + std::to_string(SW_SHOW) + "\nargs=" + row.arguments + "\n");
        }
    }

    SUBCASE("shellOpen: missing file fails") {
        REQUIRE(!NP::shellOpen(fixture.root + L"\\no such program.exe", L"x"));
    }
}

// ---- setAppWindowStyle -------------------------------------------------------------------

LRESULT CALLBACK testWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

void pumpMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

class TestWindow final
{
public:
    TestWindow()
    {
        static const ATOM windowClass = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = testWindowProc;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"TarvoPlatformTestWindow";
            return RegisterClassW(&wc);
        }();
        REQUIRE(windowClass != 0);
        // WS_EX_CONTROLPARENT stands for the styles the window already has and must keep.
        m_window = CreateWindowExW(WS_EX_CONTROLPARENT, L"TarvoPlatformTestWindow",
                                   L"Tarvo 测试", WS_OVERLAPPEDWINDOW, 10, 10, 320, 200, nullptr,
                                   nullptr, GetModuleHandleW(nullptr), nullptr);
        REQUIRE(m_window != nullptr);
    }
    TestWindow(const TestWindow &) = delete;
    TestWindow &operator=(const TestWindow &) = delete;
    ~TestWindow()
    {
        if (m_window)
            DestroyWindow(m_window);
        pumpMessages();
    }

    HWND handle() const { return m_window; }
    LONG exStyle() const { return GetWindowLongW(m_window, GWL_EXSTYLE); }
    bool visible() const { return IsWindowVisible(m_window) != FALSE; }
    bool minimised() const { return IsIconic(m_window) != FALSE; }

private:
    HWND m_window = nullptr;
};

TEST_CASE("setAppWindowStyle")
{
    struct State
    {
        const char *name;
        int show; // -1: never shown
        bool visible;
        bool minimised;
    };
    const std::vector<State> states = {
        {"hidden window stays hidden", -1, false, false},
        {"shown window stays shown", SW_SHOW, true, false},
        {"minimised window stays minimised", SW_SHOWMINIMIZED, true, true},
    };
    for (const State &row : states) {
        SUBCASE(row.name) {
            TestWindow window;
            if (row.show >= 0)
                ShowWindow(window.handle(), row.show);
            pumpMessages();
            const LONG before = window.exStyle();
            REQUIRE(!(before & WS_EX_APPWINDOW));
            TARVO_COMPARE(window.visible(), row.visible);
            TARVO_COMPARE(window.minimised(), row.minimised);

            NP::setAppWindowStyle(window.handle());
            pumpMessages();

            TARVO_COMPARE(window.exStyle(), static_cast<LONG>(before | WS_EX_APPWINDOW));
            TARVO_COMPARE(window.visible(), row.visible);
            TARVO_COMPARE(window.minimised(), row.minimised);
        }
    }
}

// ---- addFirewallException ----------------------------------------------------------------

// Runs addFirewallException on a new thread that is in the given apartment (or in none), and
// reads back what it left of COM on that thread.
struct ApartmentRun
{
    std::optional<DWORD> apartment;
    HRESULT priorInit = E_FAIL;
    bool added = false;
    HRESULT probeAfterCall = E_FAIL; // CoInitializeEx(STA) right after the call
    HRESULT probeAfterCleanup = E_FAIL; // the same once the thread undid its own initialisation
};

DWORD WINAPI apartmentThread(void *context)
{
    auto *run = static_cast<ApartmentRun *>(context);
    if (run->apartment)
        run->priorInit = CoInitializeEx(nullptr, *run->apartment);
    run->added = NP::addFirewallException(L"Tarvo platform test", fixture.helper);
    run->probeAfterCall = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (SUCCEEDED(run->probeAfterCall))
        CoUninitialize();
    if (run->apartment && SUCCEEDED(run->priorInit))
        CoUninitialize();
    run->probeAfterCleanup = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (SUCCEEDED(run->probeAfterCleanup))
        CoUninitialize();
    return 0;
}

ApartmentRun runInApartment(std::optional<DWORD> apartment)
{
    ApartmentRun run;
    run.apartment = apartment;
    const HANDLE thread = CreateThread(nullptr, 0, apartmentThread, &run, 0, nullptr);
    REQUIRE(thread != nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return run;
}

// Points a ProgID at a class that is not registered, for as long as the object lives. Wine
// resolves ProgIDs from the machine's classes only, so the machine key is the one changed; the
// test prefix belongs to the tests.
class HiddenProgId final
{
public:
    explicit HiddenProgId(const std::wstring &progId)
    {
        const std::wstring key = L"Software\\Classes\\" + progId + L"\\CLSID";
        const LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0,
                                      KEY_QUERY_VALUE | KEY_SET_VALUE, &m_key);
        REQUIRE_MESSAGE(rc == ERROR_SUCCESS, ("cannot change the registration of "
                                              + TarvoTest::printable(progId)
                                              + " (needs an administrator on Windows)"));
        wchar_t value[64] = {};
        DWORD size = sizeof value - sizeof(wchar_t);
        DWORD type = 0;
        if (RegQueryValueExW(m_key, nullptr, nullptr, &type, reinterpret_cast<BYTE *>(value),
                             &size)
                != ERROR_SUCCESS
            || type != REG_SZ) {
            RegCloseKey(m_key);
            FAIL("unexpected registration of " << TarvoTest::printable(progId));
        }
        m_original = value;
        setValue(L"{6E1F4B0A-1D2C-4E3F-9A8B-7C6D5E4F3A2B}");
    }
    HiddenProgId(const HiddenProgId &) = delete;
    HiddenProgId &operator=(const HiddenProgId &) = delete;
    ~HiddenProgId()
    {
        if (!m_original.empty())
            setValue(m_original);
        if (m_key)
            RegCloseKey(m_key);
    }

private:
    void setValue(const std::wstring &value)
    {
        RegSetValueExW(m_key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }

    HKEY m_key = nullptr;
    std::wstring m_original;
};

TEST_CASE("addFirewallException in each apartment")
{
    struct Apartment
    {
        const char *name;
        std::optional<DWORD> apartment;
        HRESULT probeAfterCall; // what the call must leave of COM on the thread
    };
    const std::vector<Apartment> apartments = {
        {"caller outside COM", std::nullopt, S_OK},
        {"caller in a single-threaded apartment", COINIT_APARTMENTTHREADED, S_FALSE},
        {"caller in the multithreaded apartment", COINIT_MULTITHREADED, RPC_E_CHANGED_MODE},
    };
    for (const Apartment &row : apartments) {
        SUBCASE(row.name) {
            const ApartmentRun run = runInApartment(row.apartment);
            if (row.apartment)
                TARVO_COMPARE(run.priorInit, S_OK);
            TARVO_COMPARE(run.probeAfterCall, row.probeAfterCall);
            TARVO_COMPARE(run.probeAfterCleanup, S_OK);
            if (!progIdRegistered(L"HNetCfg.FwMgr")) {
                REQUIRE(!run.added);
            } else if (underWine()) {
                // Wine's firewall objects accept every entry, so the whole late-bound chain
                // (objects, property names, property puts, Add) must go through. On Windows
                // the answer depends on the user's rights, so only COM's state is checked.
                REQUIRE(run.added);
            }
        }
    }

    const std::vector<std::wstring> hidden = {L"HNetCfg.FwMgr", L"HNetCfg.FwAuthorizedApplication"};
    for (const std::wstring &progId : hidden) {
        std::string name(progId.begin(), progId.end());
        SUBCASE(("returns false when " + name + " cannot be created").c_str()) {
                      ApartmentRun run;
                      {
                          HiddenProgId hide(progId);
                          run = runInApartment(std::nullopt);
                      }
                      REQUIRE(!run.added);
                      TARVO_COMPARE(run.probeAfterCall, S_OK);
                  }
    }
}

// What the late-bound calls carry, seen through the stand-in. Runs on the main thread, which
// joins COM here so that the stand-in's registration is visible to the call.
TEST_CASE("addFirewallException protocol")
{
    struct Protocol
    {
        const char *name;
        std::wstring failingMember;
        HRESULT addResult;
        bool managerMissing;
        bool added;
        int addCalls;
    };
    const std::vector<Protocol> protocols = {
        {"adds an enabled application with name and path", L"", S_OK, false, true, 1},
        {"Add refused gives false", L"", E_ACCESSDENIED, false, false, 1},
        {"manager not creatable gives false", L"", S_OK, true, false, 0},
        {"LocalPolicy failing gives false", L"LocalPolicy", S_OK, false, false, 0},
        {"Enabled refused gives false", L"Enabled", S_OK, false, false, 0},
        {"AuthorizedApplications failing gives false", L"AuthorizedApplications", S_OK, false,
         false, 0},
    };
    for (const Protocol &row : protocols) {
        SUBCASE(row.name) {
            const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            REQUIRE(SUCCEEDED(init));
            TarvoTest::FirewallRecord record;
            record.failingMember = row.failingMember;
            record.addResult = row.addResult;
            record.managerMissing = row.managerMissing;
            bool added = false;
            std::string problem;
            {
                TarvoTest::FirewallStandIn standIn(record);
                problem = standIn.problem();
                if (problem.empty())
                    added = NP::addFirewallException(L"Tarvo \u6D4B\u8BD5",
                                                     L"C:\\Program Files\\Tarvo\\Tarvo.exe");
            }
            CoUninitialize();
            REQUIRE_MESSAGE(problem.empty(), problem);

            TARVO_COMPARE(added, row.added);
            TARVO_COMPARE(record.addCalls, row.addCalls);
            REQUIRE_MESSAGE(record.protocolErrors.empty(), record.protocolErrors.front());
            TARVO_COMPARE(record.liveObjects, 0L); // every interface released
            if (row.addCalls > 0) {
                REQUIRE(record.addReceivedTheApplication);
                const std::map<std::wstring, std::string> expected = {
                    {L"Name", "text:Tarvo \xE6\xB5\x8B\xE8\xAF\x95"},
                    {L"ProcessImageFileName", "text:C:\\Program Files\\Tarvo\\Tarvo.exe"},
                    {L"Enabled", "bool:-1"},
                };
                std::string seen;
                for (const auto &[property, value] : record.applicationProperties)
                    seen += TarvoTest::printable(property) + "=" + TarvoTest::printable(value) + " ";
                REQUIRE_MESSAGE(record.applicationProperties == expected, seen);
            }
        }
    }
}

bool setUpFixture()
{
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH)
        return false;
    // The temporary folder may be given in short form; the tests compare long forms.
    std::wstring base = longPath(temp);
    if (base.empty())
        return false;
    if (base.back() == L'\\')
        base.pop_back();
    fixture.root = base + L"\\Tarvo platform test " + std::to_wstring(GetCurrentProcessId());
    removeTree(L"\\\\?\\" + fixture.root);
    if (!CreateDirectoryW(fixture.root.c_str(), nullptr))
        return false;

    std::wstring self(32768, L'\0');
    const DWORD selfLength = GetModuleFileNameW(nullptr, self.data(),
                                                static_cast<DWORD>(self.size()));
    self.resize(selfLength);
    fixture.helper = self.substr(0, self.find_last_of(L'\\') + 1) + L"markerhelper.exe";
    return exists(fixture.helper);
}

} // namespace

namespace {

// The closing line that the build script and CI read, and a failed run when no case ran.
doctest::TestRunStats lastRun;

class ClosingLine final : public doctest::IReporter
{
public:
    explicit ClosingLine(const doctest::ContextOptions &) {}
    void report_query(const doctest::QueryData &) override {}
    void test_run_start() override {}
    void test_run_end(const doctest::TestRunStats &stats) override
    {
        lastRun = stats;
        std::printf("%u passed, %u failed\n", stats.numTestCasesPassingFilters - stats.numTestCasesFailed,
                    stats.numTestCasesFailed);
        std::fflush(stdout);
    }
    void test_case_start(const doctest::TestCaseData &) override {}
    void test_case_reenter(const doctest::TestCaseData &) override {}
    void test_case_end(const doctest::CurrentTestCaseStats &) override {}
    void test_case_exception(const doctest::TestCaseException &) override {}
    void subcase_start(const doctest::SubcaseSignature &) override {}
    void subcase_end() override {}
    void log_assert(const doctest::AssertData &) override {}
    void log_message(const doctest::MessageData &) override {}
    void test_case_skipped(const doctest::TestCaseData &) override {}
};

REGISTER_LISTENER("closing line", 1, ClosingLine);

} // namespace

int main(int argc, char **argv)
{
    if (!setUpFixture()) {
        std::printf("cannot set up the test folder or find markerhelper.exe\n0 passed, 1 failed\n");
        return 1;
    }
    std::printf("ANSI code page %u%s\n", GetACP(), underWine() ? ", under Wine" : "");

    doctest::Context context(argc, argv);
    context.setOption("no-version", true);
    const int result = context.run();

    removeTree(L"\\\\?\\" + fixture.root);
    if (context.shouldExit())
        return result;
    return result == 0 && lastRun.numTestCasesPassingFilters > 0 ? 0 : 1;
}
