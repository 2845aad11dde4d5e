#pragma once

#include "PackageInterface.h"

#include <QObject>

namespace Tarvo::AccountMgr {

// "ZQSYS_AccountMgr.bpl": the windows that create and manage account sets from the login
// window ("TfrmSYS_AccountWizard", "TfrmSYS_AccountMgr").
class AccountMgrPackage final : public QObject, public IPackage
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IPackage_iid FILE "ZQSYS_AccountMgr.json")
    Q_INTERFACES(Tarvo::IPackage)

public:
    std::expected<void, QString> initialize(TGlobal &global) override;
};

} // namespace Tarvo::AccountMgr
