#pragma once

#include "PackageInterface.h"

#include <QObject>

namespace Tarvo::Business {

// "ZQBusinessMgr.BPL": the system windows of the business suite ("账套选项" 1001, "自动预警"
// 1009) and the sales-order bill (2001). It registers their window classes; its metadata
// (package.json) names them as modules, so the catalogue knows them before it is loaded.
class BusinessMgrPackage final : public QObject, public IPackage
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IPackage_iid FILE "ZQBusinessMgr.json")
    Q_INTERFACES(Tarvo::IPackage)

public:
    std::expected<void, QString> initialize(TGlobal &global) override;
};

} // namespace Tarvo::Business
