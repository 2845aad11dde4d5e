#pragma once

class IDBAccess;

namespace Tarvo {
class DataSet;
}

// Copies the account set's options from T_SYS_ProFile into the framework's objects: 'General'
// into the current company, 'IC' into the current account, the business settings and the
// operation settings. Shared by both login windows; each fills its own dataset.
//
// A key that is missing leaves its target as it was, except that a zero "Closed" sets the
// current period to 0 年 0 期. An 'IC' value that is no integer stops the loading with a
// ZQException that names the key and the value.
namespace Tarvo::Login::AccountSettingsLoader {

void LoadGeneralSettings(IDBAccess &access, DataSet &adsTemp);
void LoadICSettings(IDBAccess &access, DataSet &adsTemp);

} // namespace Tarvo::Login::AccountSettingsLoader
