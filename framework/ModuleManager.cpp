#include "ModuleManager.h"

#include "Global.h"

#include <QSettings>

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

TZQModuleManager::TZQModuleManager(const QString &catalogueFile)
{
    QSettings catalogue(catalogueFile, QSettings::IniFormat);
    for (const QString &group : catalogue.childGroups()) {
        bool ok = false;
        const int id = group.toInt(&ok);
        if (!ok)
            continue;
        catalogue.beginGroup(group);
        QMap<QString, QString> values;
        for (const QString &key : catalogue.childKeys()) {
            if (key != kPackage)
                values.insert(key, catalogue.value(key).toString());
        }
        RegisterModule(id, catalogue.value(kPackage).toString(), values);
        catalogue.endGroup();
    }
}

TZQModuleManager::~TZQModuleManager() = default;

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
