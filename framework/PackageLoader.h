#pragma once

#include "framework_global.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <expected>

class QPluginLoader;
class TGlobal;

namespace Tarvo {

// Loads packages by full file name, each once per run, and keeps them loaded until the
// framework finalises.
//
// A package is judged by its metadata before its library is loaded (Tarvo::PackageMetaData):
// a file that is no package, or one built for another framework, is refused without running any
// of its code. A package whose initialize() fails or throws has its registrations undone and is
// unloaded. Every refusal is one message that names the file.
class TARVO_FRAMEWORK_EXPORT PackageLoader
{
public:
    PackageLoader();
    ~PackageLoader();

    // Loads `fileName` and lets it register itself with `global`. Loading a file that is
    // already loaded does nothing. On failure the file stays unloaded and the message says why.
    std::expected<void, QString> load(const QString &fileName, TGlobal &global);
    bool isLoaded(const QString &fileName) const;
    // Full file names, in the order they were loaded.
    QStringList loaded() const;
    void unloadAll();

private:
    struct LoadedPackage
    {
        QString key;      // the file's canonical path: one file reached by two paths is one package
        QString fileName; // as the caller named it, made absolute
        QPluginLoader *loader = nullptr;
    };

    static QString packageKey(const QString &fileName);

    QList<LoadedPackage> m_loaded; // in the order they were loaded
};

} // namespace Tarvo
