#include "ChannelSettings.h"

#include "Values.h"

#include <QStringList>

namespace Tarvo::Database {

namespace {
const QString kHost = QStringLiteral("Host");
const QString kPort = QStringLiteral("Port");
const QString kOrgan = QStringLiteral("Organ");
const QString kOrganPass = QStringLiteral("OrganPass");
} // namespace

ChannelSettings ChannelSettings::fromChannelString(const QString &text, ChannelSettings base)
{
    ChannelSettings settings = std::move(base);
    for (const auto &[key, value] : settingsPairs(text)) {
        if (key == kHost)
            settings.host = value;
        else if (key == kPort)
            settings.port = value;
        else if (key == kOrgan)
            settings.organ = value;
        else if (key == kOrganPass)
            settings.organPass = value;
    }
    return settings;
}

ChannelSettings ChannelSettings::fromChannelString(const QString &text)
{
    return fromChannelString(text, ChannelSettings());
}

QString ChannelSettings::toChannelString() const
{
    return kHost + QLatin1Char('=') + host + QLatin1Char(';') + kPort + QLatin1Char('=') + port
           + QLatin1Char(';') + kOrgan + QLatin1Char('=') + organ + QLatin1Char(';') + kOrganPass
           + QLatin1Char('=') + organPass;
}

Result<quint16> ChannelSettings::portNumber() const
{
    if (port.isEmpty())
        return failure(QStringLiteral("没有设置中间层端口，请在“高级选项”中填写。"));
    bool digitsOnly = port.size() <= 5;
    for (const QChar c : port)
        digitsOnly = digitsOnly && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    const uint number = digitsOnly ? port.toUInt() : 0;
    if (!digitsOnly || number < 1 || number > 65535) {
        return failure(QStringLiteral("中间层端口“%1”不是有效的端口号（应为 1 到 65535 之间的整数），"
                                      "请在“高级选项”中改正。")
                           .arg(port));
    }
    return quint16(number);
}

QString ChannelSettings::describe() const
{
    return QStringLiteral("%1:%2 (organisation %3)").arg(host, port, organ);
}

} // namespace Tarvo::Database
