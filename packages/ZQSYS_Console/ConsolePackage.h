#pragma once

#include "PackageInterface.h"

#include <QObject>

namespace Tarvo::Console {

// "ZQSYS_Console.bpl": the administrator's console over the users and groups of the account
// set ("TfrmSYS_Console"), loaded when the main window's hidden console item is used.
class ConsolePackage final : public QObject, public IPackage
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IPackage_iid FILE "ZQSYS_Console.json")
    Q_INTERFACES(Tarvo::IPackage)

public:
    std::expected<void, QString> initialize(TGlobal &global) override;
};

} // namespace Tarvo::Console
