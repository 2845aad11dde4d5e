#include "ModuleManager.h"

#include "FrameworkLog.h"
#include "Global.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

using Tarvo::lcPackages;

namespace {
const QString kPackage = QStringLiteral("Package");
}

TZQModuleItem::TZQModuleItem(int id, QString packageFile, QMap<QString, QString> values)
    : m_id(id)
    , m_packageFile(std::move(packageFile))
    , m_values(std::move(values))
{}

bool TZQModuleItem::Loaded() const
{
    return m_packageFile.isEmpty() || Global().IsLoaded(Global().GetAppPath() + m_packageFile);
}

void TZQModuleItem::Load()
{
    if (!m_packageFile.isEmpty())
        Global().Load(Global().GetAppPath() + m_packageFile);
}

TZQModuleManager::TZQModuleManager() = default;
TZQModuleManager::~TZQModuleManager() = default;

void TZQModuleManager::readPackages(const QString &appFolder)
{
    const QDir folder(appFolder);
    // Name filters ignore letter case: "ZQDB.BPL" and "ZQSYS_Console.bpl" alike.
    const QStringList files = folder.entryList({QStringLiteral("*.bpl")}, QDir::Files, QDir::Name);
    for (const QString &file : files) {
        const auto metaData = Tarvo::PackageMetaData::check(folder.filePath(file));
        if (!metaData) {
            qCWarning(lcPackages).noquote() << "no modules from" << file << "-" << metaData.error();
            continue;
        }
        addPackageModules(file, metaData->modules);
    }
}

void TZQModuleManager::addPackageModules(const QString &packageFile,
                                         const QList<Tarvo::PackageMetaData::Module> &modules)
{
    for (const Tarvo::PackageMetaData::Module &module : modules) {
        if (const TZQModuleItem *known = GetValue(module.id)) {
            if (known->packageFile() != packageFile) {
                qCWarning(lcPackages) << "module" << module.id << "of" << packageFile
                                      << "is already brought by" << known->packageFile();
            }
            continue;
        }
        RegisterModule(module.id, packageFile, module.values);
    }
}

void TZQModuleManager::readCatalogue(const QString &catalogueFile)
{
    if (!QFileInfo(catalogueFile).isFile())
        return;
    QSettings catalogue(catalogueFile, QSettings::IniFormat);
    for (const QString &group : catalogue.childGroups()) {
        bool ok = false;
        const int id = group.toInt(&ok);
        if (!ok)
            continue;
        const TZQModuleItem *known = GetValue(id);
        QString packageFile = known ? known->packageFile() : QString();
        QMap<QString, QString> values = known ? known->values() : QMap<QString, QString>();
        catalogue.beginGroup(group);
        for (const QString &key : catalogue.childKeys()) {
            if (key == kPackage)
                packageFile = catalogue.value(key).toString();
            else
                values.insert(key, catalogue.value(key).toString());
        }
        catalogue.endGroup();
        RegisterModule(id, packageFile, values);
    }
}

TZQModuleItem *TZQModuleManager::GetValue(int id) const
{
    return m_items.value(id).get();
}

QString TZQModuleManager::GetValue(int id, const QString &key) const
{
    const TZQModuleItem *item = GetValue(id);
    return item ? item->value(key) : QString();
}

void TZQModuleManager::RegisterModule(int id, const QString &packageFile,
                                      const QMap<QString, QString> &values)
{
    m_items.insert(id, std::make_shared<TZQModuleItem>(id, packageFile, values));
}
