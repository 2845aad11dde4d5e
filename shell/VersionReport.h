#pragma once

#include <QList>
#include <QString>

class TGlobal;

namespace Tarvo::Shell {

// The versions a signed-in workstation runs with, and what to do where two of them disagree.
//
// The client's version is the configuration's; the account set's database version is the one
// the login's version gate reads (1.0.0.1 without a row); in the middle tier the patch service
// announces the newest client version. Every package carries the version of the build it came
// from, which is the same for all files of one build; the release version a site publishes may
// be set above it, so a package is compared with the program's build, not with the client
// version: a package of another build (copied in by hand, left over from a partial update) is a
// disagreement whose fix is to install the client again.
class VersionReport final
{
public:
    // What fixes a disagreement.
    enum class Fix {
        UpgradeClient,   // start the upgrader (middle tier: the server has the release)
        InstallClient,   // install the client anew (direct mode, or a package of another build)
        UpgradeDatabase, // the administrator upgrades the account set's database
    };

    struct Package
    {
        QString fileName; // as loaded, without its folder
        QString version;  // from its metadata; empty when it cannot be read
    };

    struct Disagreement
    {
        QString text; // for the user: what disagrees and what to do
        Fix fix;
    };

    QString clientVersion;
    QString databaseVersion; // empty when it could not be read
    QString databaseError;   // why not
    bool middleTier = false;
    QString announcedVersion; // middle tier: empty when the patch service announced none
    QString buildVersion;     // the version the packages of this build carry
    QList<Package> packages;  // in the order they were loaded

    // Reads every version of the signed-in session: the database and, in the middle tier, the
    // patch service (bounded by the patch check's own time-outs; the windows keep painting).
    static VersionReport gather(TGlobal &global);

    // Each disagreement with its fix, the most pressing first.
    QList<Disagreement> disagreements() const;
    // Whether one of the disagreements is fixed by the upgrader.
    bool upgradeFixes() const;
};

} // namespace Tarvo::Shell
