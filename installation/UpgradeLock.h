#pragma once

#include "UpgradeError.h"
#include "UpgradeLayout.h"
#include "installation_global.h"

#include <QLockFile>

#include <memory>

namespace Tarvo::Release {

// One upgrade (or recovery) of an application folder at a time, across processes: a lock file
// beside the folder. A lock left by a process that has died is taken over.
class TARVO_INSTALLATION_EXPORT UpgradeLock
{
public:
    static UpgradeResult<std::unique_ptr<UpgradeLock>> acquire(const UpgradeLayout &layout);

    explicit UpgradeLock(const QString &fileName);

private:
    QLockFile m_lock;
};

} // namespace Tarvo::Release
