#include "ConnectionSettings.h"

#include "Values.h"

#include <QStringList>

namespace Tarvo::Database {

namespace {
const QString kUser = QStringLiteral("User");
const QString kPassWord = QStringLiteral("PassWord");
const QString kHost = QStringLiteral("Host");
const QString kIsWinNT = QStringLiteral("IsWinNT");
const QString kDataBase = QStringLiteral("DataBase");

QString pair(const QString &key, const QString &value)
{
    return key + QLatin1Char('=') + value;
}
} // namespace

ConnectionSettings ConnectionSettings::defaults()
{
    ConnectionSettings settings;
    settings.host = QStringLiteral("(local)");
    settings.user = QStringLiteral("sa");
    settings.database = QStringLiteral("master");
    return settings;
}

QString ConnectionSettings::defaultSettingsString()
{
    const ConnectionSettings settings = defaults();
    return QStringList{pair(kDataBase, settings.database), pair(kPassWord, settings.password),
                       pair(kHost, settings.host), pair(kUser, settings.user)}
        .join(QLatin1Char(';'));
}

ConnectionSettings ConnectionSettings::fromSettingsString(const QString &text, ConnectionSettings base)
{
    ConnectionSettings settings = std::move(base);
    for (const auto &[key, value] : settingsPairs(text)) {
        if (key == kUser) {
            settings.user = value;
        } else if (key == kPassWord) {
            settings.password = value;
        } else if (key == kHost) {
            settings.host = value;
        } else if (key == kDataBase) {
            settings.database = value;
        } else if (key == kIsWinNT) {
            bool ok = false;
            const bool flag = textToBool(value, &ok);
            if (ok)
                settings.isWinNT = flag;
        }
    }
    return settings;
}

ConnectionSettings ConnectionSettings::fromSettingsString(const QString &text)
{
    return fromSettingsString(text, ConnectionSettings());
}

QString ConnectionSettings::toServerSettingsString() const
{
    return QStringList{pair(kUser, user), pair(kPassWord, password), pair(kHost, host),
                       pair(kIsWinNT, QStringLiteral("False"))}
        .join(QLatin1Char(';'));
}

QString ConnectionSettings::toSettingsString() const
{
    return toServerSettingsString() + QLatin1Char(';') + pair(kDataBase, database);
}

ConnectionSettings ConnectionSettings::master() const
{
    ConnectionSettings settings = *this;
    settings.database = QStringLiteral("master");
    settings.isWinNT = false;
    if (settings.password.trimmed().isEmpty())
        settings.password.clear();
    return settings;
}

QString ConnectionSettings::toMasterOleDbString() const
{
    if (password.trimmed().isEmpty()) {
        return QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=False;User ID=") + user
               + QStringLiteral(";Initial Catalog=master;Data Source=") + host;
    }
    return QStringLiteral("Provider=SQLOLEDB.1;Password=") + password
           + QStringLiteral(";Persist Security Info=True;User ID=") + user
           + QStringLiteral(";Initial Catalog=master;Data Source=") + host;
}

QString ConnectionSettings::describe() const
{
    return QStringLiteral("%1/%2 (%3)").arg(host, database, user);
}

} // namespace Tarvo::Database
