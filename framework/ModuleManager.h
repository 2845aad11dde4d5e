#pragma once

#include "framework_global.h"

#include <QHash>
#include <QMap>
#include <QString>

#include <memory>

// One business module: the package that holds it and its values ("BL": its window class).
class TARVO_FRAMEWORK_EXPORT TZQModuleItem
{
public:
    TZQModuleItem(int id, QString packageFile, QMap<QString, QString> values);

    int id() const { return m_id; }
    QString packageFile() const { return m_packageFile; }
    QString value(const QString &key) const { return m_values.value(key); }

    // Whether the module's package is loaded; a module without a package counts as loaded.
    bool Loaded() const;
    // Loads the module's package from the application folder; throws ZQException on failure.
    void Load();

private:
    int m_id;
    QString m_packageFile;
    QMap<QString, QString> m_values;
};

// The modules of the suite by id, read from the module catalogue "Modules.ini" in the
// application folder: one section per module id, "Package" the package file name, every other
// key a value of the module (Package=ZQBusinessMgr.BPL, BL=TfrmSYS_AccountOption).
class TARVO_FRAMEWORK_EXPORT TZQModuleManager
{
public:
    explicit TZQModuleManager(const QString &catalogueFile);
    ~TZQModuleManager();

    // The module `id`; null when the catalogue does not know it.
    TZQModuleItem *GetValue(int id) const;
    // The value `key` of module `id`; empty when either is unknown.
    QString GetValue(int id, const QString &key) const;

    // Ids of every module known.
    QList<int> ids() const { return m_items.keys(); }

    // Adds or replaces a module, as packages that bring modules of their own do.
    void RegisterModule(int id, const QString &packageFile, const QMap<QString, QString> &values);

private:
    QHash<int, std::shared_ptr<TZQModuleItem>> m_items;
};
