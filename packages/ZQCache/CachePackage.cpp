#include "CachePackage.h"

#include "CacheClient.h"

#include "Global.h"

namespace Tarvo::Cache {

CacheServiceImpl::CacheServiceImpl()
    : m_client(std::make_unique<CacheClient>())
{}

CacheServiceImpl::~CacheServiceImpl() = default;

QObject *CacheServiceImpl::GetObject()
{
    return m_client.get();
}

std::expected<void, QString> CachePackage::initialize(TGlobal &global)
{
    global.SetCacheService(std::make_shared<CacheServiceImpl>());
    return {};
}

} // namespace Tarvo::Cache
