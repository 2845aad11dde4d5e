#pragma once

#include "ConnectionSettings.h"

namespace Tarvo::AccountMgr {

// The catalogue server and its login as the stored settings string names them; a blank string
// (nothing stored yet) means what the login window stores on a new installation: sa without
// a password on (local).
Database::ConnectionSettings catalogueServer();

} // namespace Tarvo::AccountMgr
