// The release manifest, as a workstation reads it from the application server and from its own
// installation record, and the signature file beside it. Checks: a manifest that is accepted
// has a valid version and only paths that may be a release's files, none twice in any letter
// case; it writes back to JSON that reads the same; a signature written to its file reads back.

#include "FuzzSupport.h"
#include "ReleaseManifest.h"
#include "SignedManifest.h"

#include <QSet>

using Tarvo::Fuzz::check;
using namespace Tarvo::Release;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = Tarvo::Fuzz::bytesOf(data, size);

    const QByteArray signature = SignedManifest::signatureFromFileText(input);
    const SignedManifest signedOne{QByteArray(), signature};
    check(SignedManifest::signatureFromFileText(signedOne.signatureFileText()) == signature,
          "a signature does not read back from its file");

    const auto manifest = ReleaseManifest::fromJson(input);
    if (!manifest) {
        check(!manifest.error().isEmpty(), "a manifest refused without a reason");
        return 0;
    }
    check(manifest->version().isValid(), "a manifest with an invalid version accepted");
    QSet<QString> paths;
    for (const ReleaseFile &file : manifest->files()) {
        check(ReleaseManifest::pathProblem(file.path).isEmpty(),
              "a forbidden path accepted",
              file.path);
        check(!paths.contains(file.path.toCaseFolded()), "a path accepted twice", file.path);
        paths.insert(file.path.toCaseFolded());
        check(file.size >= 0 && file.sha256.size() == 32,
              "a file's size or hash accepted wrongly",
              file.path);
    }
    const auto again = ReleaseManifest::fromJson(manifest->toJson());
    check(again.has_value(), "a manifest's own JSON is refused");
    check(again->version() == manifest->version() && again->files() == manifest->files(),
          "a manifest changed through its own JSON");
    return 0;
}
