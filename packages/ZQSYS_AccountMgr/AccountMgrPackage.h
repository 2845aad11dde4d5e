#pragma once

#include "PackageInterface.h"

#include <QObject>

// "ZQSYS_AccountMgr.bpl": the windows that create and manage account sets from the login
// window ("TfrmSYS_AccountWizard", "TfrmSYS_AccountMgr").
class AccountMgrPackage final : public QObject, public IPackage
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IPackage_iid FILE "ZQSYS_AccountMgr.json")
    Q_INTERFACES(IPackage)

public:
    std::expected<void, QString> initialize(TGlobal &global) override;
};
