#pragma once

#include <QString>

#include <expected>

namespace Tarvo::Release {

// Why a release was not installed: the kind, for callers that act on it, and a message fit for
// the user (Chinese). Whatever the kind but Unfinished, the installation is as it was before.
struct UpgradeError
{
    enum class Kind {
        NotConfigured,    // no application server or no public key in the configuration
        Unreachable,      // the server (or the store) could not be asked
        NoRelease,        // nothing published
        Unsigned,         // a manifest without a signature
        SignatureInvalid, // the signature does not match the manifest under the configured key
        ManifestInvalid,  // a signed manifest that is not a valid manifest
        NotNewer,         // the release is older than the installation
        AlreadyCurrent,   // the release is the installed version
        FileAltered,      // a file does not match the manifest
        DiskFull,         // not enough room to stage the release
        NotWritable,      // the application folder (or the folder beside it) cannot be changed
        Busy,             // another upgrade of this installation is running
        Cancelled,        // the user stopped it
        InstallFailed,    // replacing the files failed; they were put back
        Unfinished,       // replacing failed and so did putting the old files back: the folder
                          // is half-done until the program's next start puts them back
    };

    Kind kind;
    QString message;
};

template<typename T = void> using UpgradeResult = std::expected<T, UpgradeError>;

inline std::unexpected<UpgradeError> upgradeFailure(UpgradeError::Kind kind, QString message)
{
    return std::unexpected<UpgradeError>(UpgradeError{kind, std::move(message)});
}

} // namespace Tarvo::Release
