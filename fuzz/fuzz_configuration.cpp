// Tarvo.ini as the program reads it: every value of the framework configuration, and the
// ConStr that an administrator may have typed in plain text, which the next write of the file
// stores encoded. The input is written to a file, which is read as the program reads its
// configuration. Checks: reading ends; the ConStr reads the same before and after another value
// has been written (and so the plain ConStr encoded), and after the file is read anew.

#include "FuzzSupport.h"
#include "ZQConfiguration.h"
#include "ZQException.h"

using Tarvo::ZQException;
using Tarvo::Fuzz::check;

namespace {

// The ConStr, or why it cannot be had (no site key).
QString conStr(const TZQConfiguration &configuration)
{
    try {
        return QStringLiteral("ConStr: ") + configuration.GetConStr();
    } catch (const ZQException &error) {
        return QStringLiteral("error: ") + error.message();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Tarvo::Fuzz::ScratchFile file(Tarvo::Fuzz::bytesOf(data, size),
                                        QStringLiteral("Tarvo.ini"));
    const QString before = [&] {
        const TZQConfiguration configuration(file.path());
        configuration.GetConnectMode();
        configuration.GetVersion();
        configuration.GetUserPort();
        configuration.GetPatchPort();
        configuration.engineType();
        configuration.dataFolder();
        configuration.odbcDriver();
        configuration.odbcSessionStatement();
        configuration.channelTls();
        configuration.channelCaFile();
        return conStr(configuration);
    }();
    if (!before.startsWith(QLatin1String("ConStr: ")))
        return 0;

    // Any write stores a plain ConStr encoded; the text it stands for must not change.
    TZQConfiguration configuration(file.path());
    try {
        configuration.SetNodeValue(QStringLiteral("UserPort"), QStringLiteral("8090"));
    } catch (const ZQException &) {
        return 0; // the file cannot be written (a folder named like it, say)
    }
    check(conStr(configuration) == before,
          "writing a value changed the ConStr",
          before,
          conStr(configuration));
    check(conStr(TZQConfiguration(file.path())) == before,
          "the ConStr changed in the file",
          before,
          conStr(TZQConfiguration(file.path())));
    return 0;
}
