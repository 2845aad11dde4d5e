#pragma once

#include "PackageInterface.h"

#include <QObject>

namespace Tarvo::Business {

// "ZQBillCommon.BPL": windows every business area shares. Loaded at login, so the main window
// may create its classes without loading anything ("TZQUserPassFrom").
class BillCommonPackage final : public QObject, public IPackage
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IPackage_iid FILE "ZQBillCommon.json")
    Q_INTERFACES(Tarvo::IPackage)

public:
    std::expected<void, QString> initialize(TGlobal &global) override;
};

} // namespace Tarvo::Business
