#pragma once

#include "framework_global.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QVersionNumber>

#include <expected>

namespace Tarvo {

// What a package says about itself in the metadata of its plugin (the JSON that
// add_tarvo_package generates from the package's package.json):
//
//   { "Name": "ZQBusinessMgr", "Version": "1.0.0.1", "CompatVersion": "2.0",
//     "Modules": [ { "Id": 1001, "BL": "TfrmSYS_AccountOption", "Caption": "账套选项" }, … ] }
//
// Name is the file name without its suffix, Version the package's own version, CompatVersion
// the version of the framework's package interface it was built against, and Modules the
// modules it brings: their id and their values for the module catalogue ("BL" the window class).
// Qt reads the metadata from the file without loading the library, so a package can be judged
// before any of its code runs.
class TARVO_FRAMEWORK_EXPORT PackageMetaData
{
public:
    struct Module
    {
        int id = 0;
        QMap<QString, QString> values;
    };

    QString name;
    QVersionNumber version;
    QVersionNumber compatVersion;
    QList<Module> modules;

    // The metadata of the package file `fileName`, read without loading its code. Refuses, with
    // a message naming the file, a file that is no package of this system, incomplete
    // metadata, a name that is not the file's, and a package built for another framework.
    static std::expected<PackageMetaData, QString> check(const QString &fileName);

    // The metadata part of what Qt keeps for a plugin (its "MetaData" object); the reason when
    // a field is missing or malformed.
    static std::expected<PackageMetaData, QString> fromJson(const QJsonObject &metaData);

    // The version of the package interface of this framework. A package is loaded only when its
    // CompatVersion is this version: packages share the framework's classes, so one built
    // against another interface cannot be trusted to call it.
    static QVersionNumber frameworkVersion();
    // The Version that the packages of this build carry: every package is built with the program
    // and stamped with the same version, so a package with another one comes from another build.
    static QVersionNumber buildVersion();
};

} // namespace Tarvo
