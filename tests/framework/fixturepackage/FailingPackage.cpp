#include "FailingPackage.h"

#include "LoadMarker.h"

#include "CacheService.h"
#include "FormManager.h"
#include "Global.h"
#include "ModuleManager.h"

#include <QWidget>

#include <stdexcept>

namespace {

const bool loaded = markLoaded("ZQTestFailing");

class NoCache final : public ICacheService
{
public:
    QObject *GetObject() override { return nullptr; }
};

} // namespace

std::expected<void, QString> FailingPackage::initialize(TGlobal &global)
{
    Q_UNUSED(loaded)
    global.formManager().RegisterClass(QStringLiteral("TfrmFailing"),
                                       [](QWidget *owner) { return new QWidget(owner); });
    global.moduleManager().RegisterModule(4444,
                                          QStringLiteral("ZQTestFailing.BPL"),
                                          {{QStringLiteral("BL"), QStringLiteral("TfrmFailing")}});
    global.SetCacheService(std::make_shared<NoCache>());
    const QByteArray failure = qgetenv("TARVO_FIXTURE_FAILURE");
    if (failure == "throw")
        throw std::runtime_error("fixture exception");
    if (failure == "after loading")
        global.Load(global.GetAppPath() + QStringLiteral("ZQTestFixture.BPL"));
    return std::unexpected(QStringLiteral("账套数据库的版本过旧"));
}
