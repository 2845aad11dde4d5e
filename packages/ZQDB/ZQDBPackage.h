#pragma once

#include "PackageInterface.h"

#include <QObject>

namespace Tarvo::MidTier {

// "ZQDB.BPL": the data-access layer, direct or through the application server by connect mode.
class ZQDBPackage final : public QObject, public IPackage
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IPackage_iid FILE "ZQDB.json")
    Q_INTERFACES(Tarvo::IPackage)

public:
    std::expected<void, QString> initialize(TGlobal &global) override;
};

} // namespace Tarvo::MidTier
