#pragma once

#include "PackageInterface.h"

#include <QObject>

// A package built for the tests: registers the window class "TfrmFixture"; its metadata names
// module 4242 with that class.
class FixturePackage final : public QObject, public Tarvo::IPackage
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IPackage_iid FILE "ZQTestFixture.json")
    Q_INTERFACES(Tarvo::IPackage)

public:
    std::expected<void, QString> initialize(TGlobal &global) override;
};
