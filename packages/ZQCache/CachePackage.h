#pragma once

#include "CacheService.h"
#include "PackageInterface.h"

#include <QObject>

namespace Tarvo::Cache {

class CacheClient;

// "ZQCache.BPL": the cache service, handed out by TGlobal::GetCacheService.
class CachePackage final : public QObject, public IPackage
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID IPackage_iid FILE "ZQCache.json")
    Q_INTERFACES(Tarvo::IPackage)

public:
    std::expected<void, QString> initialize(TGlobal &global) override;
};

class CacheServiceImpl final : public ICacheService
{
public:
    CacheServiceImpl();
    ~CacheServiceImpl() override;
    QObject *GetObject() override;

private:
    std::unique_ptr<CacheClient> m_client;
};

} // namespace Tarvo::Cache
