#pragma once

#include "PackageMetaData.h"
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
    QMap<QString, QString> values() const { return m_values; }

    // Whether the module's package is loaded; a module without a package counts as loaded.
    bool Loaded() const;
    // Loads the module's package from the application folder; throws ZQException on failure.
    void Load();

private:
    int m_id;
    QString m_packageFile;
    QMap<QString, QString> m_values;
};

// The modules of the suite by id: the module catalogue.
//
// The framework makes it when it starts. First come the modules that the packages in the
// application folder name in their metadata, each with its package's file name (a package that
// is refused, for instance one built for another framework, brings none; when two packages name
// one id, the first file name in sort order keeps it). Then come the catalogue files
// "Modules.ini" of the application folder and of the site folder, in this order; each may add
// modules and override single values of a known one. A catalogue file has one section per
// module id, "Package" the package file name, every other key a value of the module
// (Package=ZQBusinessMgr.BPL, BL=TfrmSYS_AccountOption, Caption=账套选项); a key that a section
// leaves out keeps the value it had.
class TARVO_FRAMEWORK_EXPORT TZQModuleManager
{
public:
    using Items = QHash<int, std::shared_ptr<TZQModuleItem>>;

    TZQModuleManager();
    ~TZQModuleManager();

    // Adds the modules named by every package in `appFolder` that the loader would accept.
    void readPackages(const QString &appFolder);
    // Adds the modules of the package `packageFile` (its file name in the application folder)
    // that the catalogue does not know yet.
    void addPackageModules(const QString &packageFile,
                           const QList<Tarvo::PackageMetaData::Module> &modules);
    // Applies the catalogue file `catalogueFile`, when there is one.
    void readCatalogue(const QString &catalogueFile);

    // The module `id`; null when the catalogue does not know it.
    TZQModuleItem *GetValue(int id) const;
    // The value `key` of module `id`; empty when either is unknown.
    QString GetValue(int id, const QString &key) const;

    // Ids of every module known.
    QList<int> ids() const { return m_items.keys(); }

    // Adds or replaces a module.
    void RegisterModule(int id, const QString &packageFile, const QMap<QString, QString> &values);

    // Every module; the package loader keeps them to undo a package that fails.
    Items items() const { return m_items; }
    void setItems(Items items) { m_items = std::move(items); }

private:
    Items m_items;
};
