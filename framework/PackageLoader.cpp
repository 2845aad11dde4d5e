#include "PackageLoader.h"

#include "FormManager.h"
#include "FrameworkLog.h"
#include "Global.h"
#include "ModuleManager.h"
#include "PackageInterface.h"
#include "PackageMetaData.h"
#include "ZQException.h"

#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

#include <algorithm>
#include <memory>

namespace Tarvo {

namespace {

// What a package may have registered, kept to undo a failed initialize().
struct Registrations
{
    explicit Registrations(const TGlobal &global)
        : classes(global.formManager().classes())
        , modules(global.moduleManager().items())
        , dbAccess(global.GetDBAccess())
        , cacheService(global.GetCacheService())
    {}

    void restore(TGlobal &global) const
    {
        global.formManager().setClasses(classes);
        global.moduleManager().setItems(modules);
        global.SetDBAccess(dbAccess);
        global.SetCacheService(cacheService);
    }

    TZQFormManager::Classes classes;
    TZQModuleManager::Items modules;
    std::shared_ptr<IDBAccess> dbAccess;
    std::shared_ptr<ICacheService> cacheService;
};

std::expected<void, QString> initializeGuarded(IPackage &package, TGlobal &global)
{
    try {
        return package.initialize(global);
    } catch (const ZQException &error) {
        return std::unexpected(error.message());
    } catch (const std::exception &error) {
        return std::unexpected(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        return std::unexpected(QStringLiteral("发生了未知的错误"));
    }
}

} // namespace

PackageLoader::PackageLoader() = default;

PackageLoader::~PackageLoader()
{
    unloadAll();
}

std::expected<void, QString> PackageLoader::load(const QString &fileName, TGlobal &global)
{
    const QString shown = QDir::toNativeSeparators(fileName);
    // QPluginLoader would try other suffixes for a missing file; a package has exactly one name.
    if (!QFileInfo(fileName).isFile())
        return std::unexpected(QStringLiteral("找不到程序包“%1”。").arg(shown));
    const QString key = packageKey(fileName);
    if (isLoaded(key))
        return {};

    const auto metaData = Tarvo::PackageMetaData::check(fileName);
    if (!metaData) {
        qCWarning(lcPackages) << "refused" << key;
        return std::unexpected(metaData.error());
    }

    auto loader = std::make_unique<QPluginLoader>(key);
    QObject *instance = loader->instance();
    IPackage *package = qobject_cast<IPackage *>(instance);
    if (!package) {
        const QString reason = instance ? QStringLiteral("文件不是本系统的程序包")
                                        : loader->errorString();
        qCWarning(lcPackages) << "cannot load" << key << reason;
        loader->unload();
        return std::unexpected(QStringLiteral("无法加载程序包“%1”：%2").arg(shown, reason));
    }

    // Known as loaded while it initialises, so that a package that loads others cannot come
    // back to itself.
    const qsizetype mark = m_loaded.size();
    m_loaded.append({key, QFileInfo(fileName).absoluteFilePath(), loader.get()});
    const Registrations before(global);
    const auto initialized = initializeGuarded(*package, global);
    if (!initialized) {
        qCWarning(lcPackages) << "initialisation failed" << key;
        // What the package registered goes before its code does; so do the packages it loaded
        // itself, whose registrations were undone with its own. The last loaded goes first.
        before.restore(global);
        while (m_loaded.size() > mark) {
            const LoadedPackage last = m_loaded.takeLast();
            last.loader->unload();
            if (last.loader != loader.get())
                delete last.loader;
        }
        return std::unexpected(
            QStringLiteral("程序包“%1”初始化失败：%2").arg(shown, initialized.error()));
    }
    loader.release();
    return {};
}

QString PackageLoader::packageKey(const QString &fileName)
{
    // One file reached by two paths (a link) is one package.
    const QFileInfo info(fileName);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

bool PackageLoader::isLoaded(const QString &fileName) const
{
    const QString key = packageKey(fileName);
    return std::any_of(m_loaded.cbegin(), m_loaded.cend(), [&key](const LoadedPackage &package) {
        return package.key == key;
    });
}

QStringList PackageLoader::loaded() const
{
    QStringList fileNames;
    for (const LoadedPackage &package : m_loaded)
        fileNames.append(package.fileName);
    return fileNames;
}

void PackageLoader::unloadAll()
{
    // Packages are kept mapped: objects they created may still be referenced until exit, and
    // Qt unloads plugin libraries at process end anyway.
    for (const LoadedPackage &package : std::as_const(m_loaded))
        delete package.loader;
    m_loaded.clear();
}

} // namespace Tarvo
