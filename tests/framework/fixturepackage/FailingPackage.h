#pragma once

#include "PackageInterface.h"

#include <QObject>

// A package built for the tests whose initialize() registers a window class, a module and the
// cache service, then fails: it reports the reason, or throws when the environment variable
// TARVO_FIXTURE_FAILURE is "throw", or first loads "ZQTestFixture.BPL" beside it when it is
// "after loading".
class FailingPackage final : public QObject, public Tarvo::IPackage
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IPackage_iid FILE "ZQTestFailing.json")
    Q_INTERFACES(Tarvo::IPackage)

public:
    std::expected<void, QString> initialize(TGlobal &global) override;
};
