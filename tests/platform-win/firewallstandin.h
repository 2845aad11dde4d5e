#pragma once

// A recording stand-in for the firewall's automation objects. While it is installed, creating
// "HNetCfg.FwMgr" or "HNetCfg.FwAuthorizedApplication" in this apartment yields its objects,
// which answer late-bound calls the way the real ones do and write down what they were given.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace TarvoTest {

struct FirewallRecord
{
    // Set up by the test.
    std::wstring failingMember; // GetIDsOfNames succeeds, Invoke answers E_FAIL
    HRESULT addResult = S_OK;
    bool managerMissing = false; // creating the manager fails as for an unregistered class

    // Written by the stand-in.
    std::map<std::wstring, std::string> applicationProperties; // name -> "text:…", "bool:-1"
    std::vector<std::string> protocolErrors; // calls made in a way the real objects refuse
    int addCalls = 0;
    bool addReceivedTheApplication = false;
    long liveObjects = 0;
};

class FirewallStandIn final
{
public:
    // Needs COM on the calling thread; the stand-in serves that apartment only.
    explicit FirewallStandIn(FirewallRecord &record);
    FirewallStandIn(const FirewallStandIn &) = delete;
    FirewallStandIn &operator=(const FirewallStandIn &) = delete;
    ~FirewallStandIn();

    // Empty when both classes are taken over; otherwise why not.
    std::string problem() const { return m_problem; }

private:
    struct Registration;
    std::vector<Registration *> m_registrations;
    std::string m_problem;
};

} // namespace TarvoTest
