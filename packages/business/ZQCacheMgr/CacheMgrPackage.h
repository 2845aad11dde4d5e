#pragma once

#include "PackageInterface.h"

#include <QObject>

namespace Tarvo::Business {

// "ZQCacheMgr.BPL": the windows that manage the client cache of base data. None is written yet,
// so the package registers nothing; it exists because the login loads it by name and a missing
// file would stop the login.
class CacheMgrPackage final : public QObject, public IPackage
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IPackage_iid FILE "ZQCacheMgr.json")
    Q_INTERFACES(Tarvo::IPackage)

public:
    std::expected<void, QString> initialize(TGlobal &global) override;
};

} // namespace Tarvo::Business
