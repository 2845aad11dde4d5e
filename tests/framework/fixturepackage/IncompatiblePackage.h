#pragma once

#include "PackageInterface.h"

#include <QObject>

// A package built for the tests as if for another framework: its metadata claims another
// CompatVersion, so the loader must refuse it without running any of its code.
class IncompatiblePackage final : public QObject, public Tarvo::IPackage
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IPackage_iid FILE "ZQTestIncompatible.json")
    Q_INTERFACES(Tarvo::IPackage)

public:
    std::expected<void, QString> initialize(TGlobal &global) override;
};
