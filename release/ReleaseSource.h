#pragma once

#include "Result.h"
#include "SignedManifest.h"
#include "release_global.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace Tarvo::Release {

// Where an upgrade gets a release from: the application server over the channel, or a release
// store folder. A source is not trusted: everything it gives is checked against the signed
// manifest before it is used.
class TARVO_RELEASE_EXPORT ReleaseSource
{
public:
    // The most a chunk may ask for; a caller asks for ChunkSize.
    static constexpr qint64 MaxChunk = 1024 * 1024;
    static constexpr qint64 ChunkSize = 256 * 1024;

    virtual ~ReleaseSource();

    // The signed manifest of the newest release; nothing when none is published. An error text
    // says why the source could not be asked.
    virtual Result<std::optional<SignedManifest>> newestRelease() = 0;
    // Up to `length` bytes of the file `path` of release `version` from `offset`: fewer only at
    // the end of the file.
    virtual Result<QByteArray>
    readChunk(const QString &version, const QString &path, qint64 offset, qint64 length) = 0;
};

} // namespace Tarvo::Release
