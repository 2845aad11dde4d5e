#pragma once

#include "PackageInterface.h"

#include <QObject>

// The business packages the login loads after the account set's options ("ZQCacheMgr.BPL",
// "ZQBillCommon.BPL", "ZQBusinessMgr.BPL"), built from this one source under their own file
// names. Each registers what its area brings; an area that brings nothing yet registers nothing.
class BusinessPackage final : public QObject, public IPackage
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IPackage_iid FILE "business.json")
    Q_INTERFACES(IPackage)

public:
    void initialize(TGlobal &global) override;
};
