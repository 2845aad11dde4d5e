#include "NativePlatform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <objbase.h>
#include <oleauto.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace Tarvo::NativePlatform {

namespace {

// Owns one COM interface pointer; the firewall objects are reached through a chain of them and
// each must be released on every way out.
template<typename T>
class ComRef final
{
public:
    ComRef() = default;
    ComRef(const ComRef &) = delete;
    ComRef &operator=(const ComRef &) = delete;
    ~ComRef()
    {
        if (m_ptr)
            m_ptr->Release();
    }

    T *get() const { return m_ptr; }
    T **put() { return &m_ptr; }

private:
    T *m_ptr = nullptr;
};

class Variant final
{
public:
    Variant() { VariantInit(&m_value); }
    Variant(const Variant &) = delete;
    Variant &operator=(const Variant &) = delete;
    ~Variant() { VariantClear(&m_value); }

    VARIANT *get() { return &m_value; }

private:
    VARIANT m_value;
};

// Joins the calling thread to COM for the lifetime of the object. A thread that is already in
// a multithreaded apartment refuses the single-threaded one (RPC_E_CHANGED_MODE) but COM is
// usable there and that initialisation is not ours to undo. S_FALSE counts as a successful call
// and has to be balanced like S_OK.
class ComApartment final
{
public:
    ComApartment()
    {
        const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        m_owned = SUCCEEDED(hr);
        m_usable = m_owned || hr == RPC_E_CHANGED_MODE;
    }
    ComApartment(const ComApartment &) = delete;
    ComApartment &operator=(const ComApartment &) = delete;
    ~ComApartment()
    {
        if (m_owned)
            CoUninitialize();
    }

    bool usable() const { return m_usable; }

private:
    bool m_owned = false;
    bool m_usable = false;
};

HRESULT createObject(const wchar_t *progId, IDispatch **object)
{
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(progId, &clsid);
    if (FAILED(hr))
        return hr;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                          __uuidof(IDispatch), reinterpret_cast<void **>(object));
    if (SUCCEEDED(hr) && !*object)
        hr = E_POINTER;
    return hr;
}

HRESULT invoke(IDispatch *object, const wchar_t *member, WORD kind, DISPPARAMS *params,
               VARIANT *result)
{
    LPOLESTR name = const_cast<LPOLESTR>(member);
    DISPID id = DISPID_UNKNOWN;
    const IID noInterface{}; // IID_NULL, without linking libuuid
    HRESULT hr = object->GetIDsOfNames(noInterface, &name, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr))
        return hr;
    EXCEPINFO exception{};
    UINT argError = 0;
    hr = object->Invoke(id, noInterface, LOCALE_USER_DEFAULT, kind, params, result, &exception,
                        &argError);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    return hr;
}

HRESULT getObject(IDispatch *object, const wchar_t *property, IDispatch **value)
{
    DISPPARAMS none{};
    Variant result;
    HRESULT hr = invoke(object, property, DISPATCH_PROPERTYGET, &none, result.get());
    if (FAILED(hr))
        return hr;
    VARIANT *v = result.get();
    if (v->vt == VT_DISPATCH && v->pdispVal)
        return v->pdispVal->QueryInterface(__uuidof(IDispatch), reinterpret_cast<void **>(value));
    if (v->vt == VT_UNKNOWN && v->punkVal)
        return v->punkVal->QueryInterface(__uuidof(IDispatch), reinterpret_cast<void **>(value));
    return DISP_E_TYPEMISMATCH;
}

// `value` stays owned by the caller: Invoke only reads its arguments.
HRESULT putProperty(IDispatch *object, const wchar_t *property, VARIANT &value)
{
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&value, &named, 1, 1};
    return invoke(object, property, DISPATCH_PROPERTYPUT, &params, nullptr);
}

HRESULT putText(IDispatch *object, const wchar_t *property, const std::wstring &text)
{
    Variant value;
    value.get()->vt = VT_BSTR;
    value.get()->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (!value.get()->bstrVal)
        return E_OUTOFMEMORY;
    return putProperty(object, property, *value.get());
}

HRESULT callWithObject(IDispatch *object, const wchar_t *method, IDispatch *argument)
{
    VARIANT arg; // borrowed reference: not cleared
    VariantInit(&arg);
    arg.vt = VT_DISPATCH;
    arg.pdispVal = argument;
    DISPPARAMS params{&arg, nullptr, 1, 0};
    Variant result;
    return invoke(object, method, DISPATCH_METHOD, &params, result.get());
}

HRESULT addAuthorizedApplication(const std::wstring &name, const std::wstring &imagePath)
{
    ComRef<IDispatch> manager;
    HRESULT hr = createObject(L"HNetCfg.FwMgr", manager.put());
    if (FAILED(hr))
        return hr;
    ComRef<IDispatch> policy;
    if (FAILED(hr = getObject(manager.get(), L"LocalPolicy", policy.put())))
        return hr;
    ComRef<IDispatch> profile;
    if (FAILED(hr = getObject(policy.get(), L"CurrentProfile", profile.put())))
        return hr;

    ComRef<IDispatch> app;
    if (FAILED(hr = createObject(L"HNetCfg.FwAuthorizedApplication", app.put())))
        return hr;
    if (FAILED(hr = putText(app.get(), L"Name", name)))
        return hr;
    if (FAILED(hr = putText(app.get(), L"ProcessImageFileName", imagePath)))
        return hr;
    VARIANT enabled;
    VariantInit(&enabled);
    enabled.vt = VT_BOOL;
    enabled.boolVal = VARIANT_TRUE;
    if (FAILED(hr = putProperty(app.get(), L"Enabled", enabled)))
        return hr;

    ComRef<IDispatch> apps;
    if (FAILED(hr = getObject(profile.get(), L"AuthorizedApplications", apps.put())))
        return hr;
    return callWithObject(apps.get(), L"Add", app.get());
}

std::string systemMessage(DWORD code)
{
    char *text = nullptr;
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                            | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<char *>(&text), 0,
                                        nullptr);
    std::string message;
    if (length && text)
        message.assign(text, length);
    LocalFree(text);
    while (!message.empty()
           && (message.back() == '\r' || message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    if (message.empty())
        message = "system error " + std::to_string(code);
    return message;
}

bool toAnsi(const std::wstring &line, std::string &out)
{
    // An empty line has nothing to convert, and the call refuses a zero-length input.
    if (line.empty())
        return true;
    const int wideLength = static_cast<int>(line.size());
    const int length = WideCharToMultiByte(CP_ACP, 0, line.data(), wideLength, nullptr, 0,
                                           nullptr, nullptr);
    if (length <= 0)
        return false;
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(length));
    return WideCharToMultiByte(CP_ACP, 0, line.data(), wideLength, out.data() + start, length,
                               nullptr, nullptr)
           == length;
}

} // namespace

bool addFirewallException(const std::wstring &name, const std::wstring &imagePath) noexcept
{
    try {
        // Declared first so that COM is left only after every interface is released.
        ComApartment apartment;
        if (!apartment.usable())
            return false;
        return SUCCEEDED(addAuthorizedApplication(name, imagePath));
    } catch (...) {
        return false;
    }
}

std::wstring shortPath(const std::wstring &path)
{
    // MAX_PATH with one slot kept spare: a short path longer than that is no use in the
    // restart file, so it counts as none.
    constexpr DWORD offered = MAX_PATH - 1;
    wchar_t buffer[MAX_PATH] = {};
    const DWORD length = GetShortPathNameW(path.c_str(), buffer, offered);
    // Too small a buffer is answered with the size needed, never with a length below it.
    if (length == 0 || length >= offered)
        return {};
    return std::wstring(buffer, length);
}

bool startHidden(const std::wstring &commandLine)
{
    // CreateProcessW may write into the command line.
    std::wstring writable = commandLine;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS,
                        nullptr, nullptr, &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

bool shellOpen(const std::wstring &file, const std::wstring &parameters)
{
    const HINSTANCE result = ShellExecuteW(nullptr, L"open", file.c_str(),
                                           parameters.empty() ? nullptr : parameters.c_str(),
                                           nullptr, SW_SHOW);
    // Values up to 32 are error codes dressed as a module handle.
    return reinterpret_cast<std::intptr_t>(result) > 32;
}

void setAppWindowStyle(void *nativeWindow)
{
    const HWND window = static_cast<HWND>(nativeWindow);
    if (!window)
        return;
    const LONG exStyle = GetWindowLongW(window, GWL_EXSTYLE);
    const bool minimised = IsIconic(window) != FALSE;
    const bool visible = IsWindowVisible(window) != FALSE;
    // The taskbar reads the style only when a window is shown, so a visible window is hidden
    // around the change.
    if (visible)
        ShowWindow(window, SW_HIDE);
    SetWindowLongW(window, GWL_EXSTYLE, exStyle | WS_EX_APPWINDOW);
    if (visible) {
        // Hiding handed the activation to another window; SW_SHOWNA would leave the window in
        // the background with its button unhighlighted, so it is shown the activating way.
        ShowWindow(window, minimised ? SW_SHOWMINIMIZED : SW_SHOW);
    }
}

const char *lineEnd()
{
    return "\r\n";
}

bool writeSystemTextFile(const std::wstring &path, const std::vector<std::wstring> &lines,
                         std::string *error)
{
    const auto fail = [error](DWORD code) {
        if (error)
            *error = systemMessage(code);
        return false;
    };

    std::string bytes;
    for (const std::wstring &line : lines) {
        if (!toAnsi(line, bytes))
            return fail(GetLastError());
        bytes += lineEnd();
    }

    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return fail(GetLastError());

    DWORD code = ERROR_SUCCESS;
    std::size_t done = 0;
    while (done < bytes.size() && code == ERROR_SUCCESS) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr))
            code = GetLastError();
        else if (written == 0)
            code = ERROR_WRITE_FAULT;
        done += written;
    }
    if (!CloseHandle(file) && code == ERROR_SUCCESS)
        code = GetLastError();
    if (code != ERROR_SUCCESS) {
        // Half a restart file must not be left for anyone to run.
        DeleteFileW(path.c_str());
        return fail(code);
    }
    return true;
}

} // namespace Tarvo::NativePlatform
