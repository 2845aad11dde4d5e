#pragma once

#include "framework_global.h"

#include <QHash>
#include <QString>
#include <QStringList>

class QPluginLoader;
class TGlobal;

// Loads packages by full file name, each once per run, and keeps them loaded until the
// framework finalises.
class TARVO_FRAMEWORK_EXPORT PackageLoader
{
public:
    PackageLoader();
    ~PackageLoader();

    // Loads `fileName` and lets it register itself with `global`. Loading a file that is
    // already loaded does nothing. Throws ZQException naming the file when it is missing, is
    // no package or cannot be loaded; a failed file stays unloaded.
    void load(const QString &fileName, TGlobal &global);
    bool isLoaded(const QString &fileName) const;
    // Full file names, in the order they were loaded.
    QStringList loaded() const { return m_order; }
    void unloadAll();

private:
    static QString packageKey(const QString &fileName);

    QHash<QString, QPluginLoader *> m_loaders;
    QStringList m_order;
};
