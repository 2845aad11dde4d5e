#pragma once

#include "PackageInterface.h"

#include <QObject>

// "ZQBillCommon.BPL": windows every business area shares. Loaded at login, so the main window
// may create its classes without loading anything ("TZQUserPassFrom").
class BillCommonPackage final : public QObject, public IPackage
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IPackage_iid FILE "ZQBillCommon.json")
    Q_INTERFACES(IPackage)

public:
    std::expected<void, QString> initialize(TGlobal &global) override;
};
