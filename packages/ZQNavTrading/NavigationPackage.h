#pragma once

#include "PackageInterface.h"

#include <QObject>

namespace Tarvo::Navigation {

// "ZQNavTrading.BPL": the navigation window.
class NavigationPackage final : public QObject, public IPackage
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IPackage_iid FILE "ZQNavTrading.json")
    Q_INTERFACES(Tarvo::IPackage)

public:
    std::expected<void, QString> initialize(TGlobal &global) override;
};

} // namespace Tarvo::Navigation
