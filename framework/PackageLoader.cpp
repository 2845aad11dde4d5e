#include "PackageLoader.h"

#include "PackageInterface.h"
#include "ZQException.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPluginLoader>

Q_LOGGING_CATEGORY(lcPackages, "tarvo.packages", QtWarningMsg)

PackageLoader::PackageLoader() = default;

PackageLoader::~PackageLoader()
{
    unloadAll();
}

void PackageLoader::load(const QString &fileName, TGlobal &global)
{
    const QString shown = QDir::toNativeSeparators(fileName);
    // QPluginLoader would try other suffixes for a missing file; a package has exactly one name.
    if (!QFileInfo(fileName).isFile())
        throw ZQException(QStringLiteral("找不到程序包“%1”。").arg(shown));
    const QString key = packageKey(fileName);
    if (m_loaders.contains(key))
        return;

    auto loader = new QPluginLoader(key);
    QObject *instance = loader->instance();
    IPackage *package = qobject_cast<IPackage *>(instance);
    if (!package) {
        const QString reason = instance ? QStringLiteral("文件不是本系统的程序包")
                                        : loader->errorString();
        qCWarning(lcPackages) << "cannot load" << key << reason;
        loader->unload();
        delete loader;
        throw ZQException(QStringLiteral("无法加载程序包“%1”：%2").arg(shown, reason));
    }
    m_loaders.insert(key, loader);
    m_order.append(QFileInfo(fileName).absoluteFilePath());
    package->initialize(global);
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
    return m_loaders.contains(packageKey(fileName));
}

void PackageLoader::unloadAll()
{
    // Packages are kept mapped: objects they created may still be referenced until exit, and
    // Qt unloads plugin libraries at process end anyway.
    for (QPluginLoader *loader : std::as_const(m_loaders))
        delete loader;
    m_loaders.clear();
    m_order.clear();
}
