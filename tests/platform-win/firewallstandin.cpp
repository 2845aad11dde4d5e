#include "firewallstandin.h"

#include <objbase.h>
#include <oleauto.h>

namespace TarvoTest {

namespace {

enum class Kind { Manager, Policy, Profile, Applications, Application };

struct Member
{
    const wchar_t *name;
    DISPID id;
    Kind owner;
};

// The members the real objects have on the way to AuthorizedApplications.Add, and the other
// writable properties of an authorized application, so that setting one is seen.
const Member members[] = {
    {L"LocalPolicy", 1, Kind::Manager},
    {L"CurrentProfile", 2, Kind::Policy},
    {L"AuthorizedApplications", 3, Kind::Profile},
    {L"Add", 4, Kind::Applications},
    {L"Name", 10, Kind::Application},
    {L"ProcessImageFileName", 11, Kind::Application},
    {L"Enabled", 12, Kind::Application},
    {L"IpVersion", 13, Kind::Application},
    {L"Scope", 14, Kind::Application},
    {L"RemoteAddresses", 15, Kind::Application},
};

std::string utf8(const wchar_t *text, int length)
{
    if (length <= 0)
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

std::string describe(const VARIANT &value)
{
    switch (value.vt) {
    case VT_BSTR:
        return "text:" + utf8(value.bstrVal, static_cast<int>(SysStringLen(value.bstrVal)));
    case VT_BOOL:
        return "bool:" + std::to_string(value.boolVal);
    default:
        return "vt:" + std::to_string(value.vt);
    }
}

class StandInObject final : public IDispatch
{
public:
    StandInObject(Kind kind, FirewallRecord &record)
        : m_kind(kind)
        , m_record(record)
    {
        ++m_record.liveObjects;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **object) override
    {
        if (!object)
            return E_POINTER;
        if (IsEqualIID(iid, __uuidof(IUnknown)) || IsEqualIID(iid, __uuidof(IDispatch))) {
            *object = static_cast<IDispatch *>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --m_references;
        if (left == 0) {
            --m_record.liveObjects;
            delete this;
        }
        return left;
    }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo **info) override
    {
        *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID,
                                            DISPID *ids) override
    {
        if (count != 1) {
            m_record.protocolErrors.push_back("GetIDsOfNames asked for named arguments");
            return E_INVALIDARG;
        }
        for (const Member &member : members) {
            if (member.owner == m_kind && lstrcmpiW(member.name, names[0]) == 0) {
                ids[0] = member.id;
                return S_OK;
            }
        }
        ids[0] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }

    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *params,
                                     VARIANT *result, EXCEPINFO *, UINT *) override
    {
        const Member *member = nullptr;
        for (const Member &candidate : members) {
            if (candidate.owner == m_kind && candidate.id == id)
                member = &candidate;
        }
        if (!member || !params)
            return DISP_E_MEMBERNOTFOUND;
        const std::string name = utf8(member->name, lstrlenW(member->name));
        if (m_record.failingMember == member->name)
            return E_FAIL;

        switch (m_kind) {
        case Kind::Manager:
        case Kind::Policy:
        case Kind::Profile:
            return get(name, flags, *params, result,
                       m_kind == Kind::Manager  ? Kind::Policy
                       : m_kind == Kind::Policy ? Kind::Profile
                                                : Kind::Applications);
        case Kind::Applications:
            return add(flags, *params);
        case Kind::Application:
            return put(member->name, name, flags, *params);
        }
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    HRESULT get(const std::string &name, WORD flags, const DISPPARAMS &params, VARIANT *result,
                Kind next)
    {
        if (!(flags & DISPATCH_PROPERTYGET) || params.cArgs != 0 || !result) {
            m_record.protocolErrors.push_back(name + " not read as a property");
            return DISP_E_MEMBERNOTFOUND;
        }
        VariantInit(result);
        result->vt = VT_DISPATCH;
        result->pdispVal = new StandInObject(next, m_record);
        return S_OK;
    }

    HRESULT add(WORD flags, const DISPPARAMS &params)
    {
        if (!(flags & DISPATCH_METHOD) || params.cArgs != 1 || params.cNamedArgs != 0) {
            m_record.protocolErrors.push_back("Add not called as a method with one argument");
            return DISP_E_BADPARAMCOUNT;
        }
        ++m_record.addCalls;
        const VARIANT &argument = params.rgvarg[0];
        IDispatch *application = argument.vt == VT_DISPATCH ? argument.pdispVal : nullptr;
        // Every object this test can reach is a stand-in, so the cast is safe.
        auto *standIn = dynamic_cast<StandInObject *>(application);
        m_record.addReceivedTheApplication = standIn && standIn->m_kind == Kind::Application;
        return m_record.addResult;
    }

    HRESULT put(const std::wstring &key, const std::string &name, WORD flags,
                const DISPPARAMS &params)
    {
        if (flags != DISPATCH_PROPERTYPUT || params.cArgs != 1 || params.cNamedArgs != 1
            || params.rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) {
            m_record.protocolErrors.push_back(name + " not set as a property");
            return DISP_E_PARAMNOTOPTIONAL;
        }
        m_record.applicationProperties[key] = describe(params.rgvarg[0]);
        return S_OK;
    }

    ULONG m_references = 1;
    Kind m_kind;
    FirewallRecord &m_record;
};

} // namespace

struct FirewallStandIn::Registration final : public IClassFactory
{
    Registration(Kind kind, FirewallRecord &record)
        : kind(kind)
        , record(record)
    {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **object) override
    {
        if (IsEqualIID(iid, __uuidof(IUnknown)) || IsEqualIID(iid, __uuidof(IClassFactory))) {
            *object = static_cast<IClassFactory *>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Lives exactly as long as the stand-in; COM's references do not decide that.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *outer, REFIID iid, void **object) override
    {
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        if (kind == Kind::Manager && record.managerMissing)
            return REGDB_E_CLASSNOTREG;
        auto *created = new StandInObject(kind, record);
        const HRESULT hr = created->QueryInterface(iid, object);
        created->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

    Kind kind;
    FirewallRecord &record;
    DWORD cookie = 0;
};

FirewallStandIn::FirewallStandIn(FirewallRecord &record)
{
    const struct
    {
        const wchar_t *progId;
        Kind kind;
    } classes[] = {
        {L"HNetCfg.FwMgr", Kind::Manager},
        {L"HNetCfg.FwAuthorizedApplication", Kind::Application},
    };
    for (const auto &entry : classes) {
        CLSID clsid;
        if (FAILED(CLSIDFromProgID(entry.progId, &clsid))) {
            m_problem = "the system does not know " + utf8(entry.progId, lstrlenW(entry.progId));
            return;
        }
        auto *registration = new Registration(entry.kind, record);
        const HRESULT hr = CoRegisterClassObject(clsid, registration, CLSCTX_INPROC_SERVER,
                                                 REGCLS_MULTIPLEUSE, &registration->cookie);
        if (FAILED(hr)) {
            delete registration;
            m_problem = "CoRegisterClassObject failed: " + std::to_string(hr);
            return;
        }
        m_registrations.push_back(registration);
    }
}

FirewallStandIn::~FirewallStandIn()
{
    for (Registration *registration : m_registrations) {
        CoRevokeClassObject(registration->cookie);
        delete registration;
    }
}

} // namespace TarvoTest
