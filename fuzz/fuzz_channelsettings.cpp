// The channel string of the middle tier, as read from the configuration's ConStr and the
// channel dialog. Checks: what is read writes back and reads the same, and the port is accepted
// exactly when it is a TCP port number in decimal digits.

#include "ChannelSettings.h"
#include "FuzzSupport.h"

using Tarvo::Database::ChannelSettings;
using Tarvo::Fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = Tarvo::Fuzz::textOf(data, size);
    const ChannelSettings read = ChannelSettings::fromChannelString(input);

    const QString written = read.toChannelString();
    check(ChannelSettings::fromChannelString(written, ChannelSettings()) == read,
          "the channel string does not read back",
          input,
          written);
    ChannelSettings base;
    base.host = QStringLiteral("h");
    base.port = QStringLiteral("1");
    base.organ = QStringLiteral("o");
    base.organPass = QStringLiteral("p");
    check(ChannelSettings::fromChannelString(written, base) == read,
          "a written channel string leaves a value out",
          input,
          written);

    bool digits = !read.port.isEmpty() && read.port.size() <= 5;
    for (const QChar c : read.port)
        digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    const int value = digits ? read.port.toInt() : 0;
    const auto port = read.portNumber();
    check(bool(port) == (value >= 1 && value <= 65535),
          "port accepted or refused wrongly",
          input,
          read.port);
    if (port)
        check(*port == value, "port read as another number", input, read.port);
    else
        check(!port.error().isEmpty(), "port refused without a reason", input, read.port);
    return 0;
}
