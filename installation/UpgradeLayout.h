#pragma once

#include "installation_global.h"

#include <QString>

namespace Tarvo::Release {

// Where an upgrade of the application folder `appFolder` keeps its work: a folder beside it,
// "<folder>.upgrade", on the same file system so that every move into place is a rename,
// holding
//   staging/      the new release's files as downloaded and checked;
//   backup/       the files the upgrade moved out of the application folder;
//   journal.json  what the upgrade is doing (written whole or not at all);
// and the lock "<folder>.upgrade.lock" that one upgrade (or recovery) at a time holds.
struct TARVO_INSTALLATION_EXPORT UpgradeLayout
{
    explicit UpgradeLayout(const QString &appFolder);

    QString appFolder; // absolute, without a trailing separator
    QString workFolder;
    QString stagingFolder;
    QString backupFolder;
    QString journalFile;
    QString lockFile;

    QString appFile(const QString &path) const { return appFolder + QLatin1Char('/') + path; }
    QString stagedFile(const QString &path) const
    {
        return stagingFolder + QLatin1Char('/') + path;
    }
    QString backupFile(const QString &path) const { return backupFolder + QLatin1Char('/') + path; }
};

} // namespace Tarvo::Release
