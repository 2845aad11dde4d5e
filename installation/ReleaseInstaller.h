#pragma once

#include "ReleaseManifest.h"
#include "Result.h"
#include "UpgradeError.h"
#include "UpgradeJournal.h"
#include "UpgradeLayout.h"
#include "installation_global.h"

#include <functional>
#include <optional>

namespace Tarvo::Release {

struct SignedManifest;

// Puts a staged and checked release into the application folder so that an interruption at
// any point leaves the old installation whole, or the new one:
//
//   1. the journal is written (whole or not at all) with every move the upgrade will make;
//   2. file by file, the old file is renamed into backup/ and the staged one into its place
//      (renames on one file system: each is complete or has not happened); each staged file is
//      checked against the signed manifest once more just before it moves, so that nothing
//      put into the staging folder after the download is ever installed;
//   3. the journal is marked complete — from here on the new installation stands;
//   4. backup/, staging/ and the journal are removed.
//
// An upgrade interrupted before step 3 is undone by recover(), one interrupted after it is
// finished; both can be interrupted again and simply run again. The installed release's own
// record (Release.manifest, Release.sig, Release.version) moves last, so the installation's
// version changes only with the last file. Files the old release had and the new one does not are
// moved to backup/ too. Files of the folder that no release lists (the site's configuration, data,
// anything an administrator put there) are never touched.
//
// The caller holds the upgrade lock (UpgradeLock) around every call.
class TARVO_INSTALLATION_EXPORT ReleaseInstaller
{
public:
    enum class Recovery {
        Nothing,    // no upgrade had been interrupted
        Discarded,  // a download had been interrupted: its files were removed
        RolledBack, // an upgrade had been interrupted while replacing files: the old ones are back
        Completed,  // an upgrade had been interrupted after its last file: its clean-up was done
    };

    explicit ReleaseInstaller(const QString &appFolder);

    const UpgradeLayout &layout() const { return m_layout; }

    // Whether the work folder beside the application folder can be made, the folders the
    // release writes into can be written, and the release fits on the disk.
    UpgradeResult<> checkRoom(const ReleaseManifest &release) const;
    // An empty staging folder (whatever an earlier, unfinished download left is removed).
    UpgradeResult<> prepareStaging() const;
    // Installs the staged `release` (`signedRelease` verified) over the application folder. On
    // failure every file is put back before it returns.
    UpgradeResult<> install(const SignedManifest &signedRelease,
                            const ReleaseManifest &release,
                            const QString &fromVersion) const;
    // Removes the staging folder of a download that is not going to be installed.
    void discard() const;

    // Finishes or undoes whatever an interrupted upgrade left (see above).
    Result<Recovery> recover() const;

    // What the program's start calls before it reads anything of its folder: when an upgrade
    // was interrupted, recover() under the upgrade lock. Fails while an upgrade is running, and
    // when the interrupted one cannot be undone (the message says what to do). Costs one look
    // at the file system when there is nothing to do.
    static Result<Recovery> recoverAtStart(const QString &appFolder);

    // For tests that stop the process at each step: `hook` is called with the step's name
    // ("stage <path>", "journal", "folders", "backup <path>", "place <path>" (before the staged
    // file is checked and moved), "commit",
    // "cleanup"; in a roll-back "restore <path>") before the step is taken.
    using StepHook = std::function<void(const QString &step)>;
    static void setStepHook(StepHook hook);
    static void reachStep(const QString &step);

private:
    UpgradeResult<UpgradeJournal> plan(const ReleaseManifest &release,
                                       const QString &fromVersion) const;
    // Whether the staged file `path` is still what the release says it is.
    using StagedCheck = std::function<Result<>(const QString &path)>;
    Result<> apply(const UpgradeJournal &journal, const StagedCheck &checkStaged) const;
    Result<> rollBack(const UpgradeJournal &journal) const;
    Result<> cleanUp() const;

    UpgradeLayout m_layout;
};

} // namespace Tarvo::Release
