#pragma once

#include "PackageInterface.h"

#include <QObject>

// A package built for the tests: registers the window class "TfrmFixture" and module 4242.
class FixturePackage final : public QObject, public IPackage
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IPackage_iid FILE "fixturepackage.json")
    Q_INTERFACES(IPackage)

public:
    void initialize(TGlobal &global) override;
};
