#include "ConnectionSettings.h"

#include "Values.h"

#include <QStringList>

namespace Tarvo::Database {

ConnectionSettings ConnectionSettings::fromSettingsString(const QString &text)
{
    ConnectionSettings settings;
    for (const QString &piece : text.split(QLatin1Char(';'))) {
        const QStringList parts = piece.split(QLatin1Char('='));
        const QString &key = parts.at(0);
        const QString value = parts.value(1);
        if (key == QLatin1String("User")) {
            settings.user = value;
        } else if (key == QLatin1String("PassWord")) {
            settings.password = value;
        } else if (key == QLatin1String("Host")) {
            settings.host = value;
        } else if (key == QLatin1String("DataBase")) {
            settings.database = value;
        } else if (key == QLatin1String("IsWinNT")) {
            bool ok = false;
            const bool flag = textToBool(value, &ok);
            settings.isWinNT = ok && flag;
        }
    }
    return settings;
}

ConnectionSettings ConnectionSettings::fromOleDbString(const QString &text)
{
    ConnectionSettings settings;
    for (const QString &piece : text.split(QLatin1Char(';'))) {
        const int equals = piece.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QString key = piece.left(equals).trimmed().toLower();
        const QString value = piece.mid(equals + 1);
        if (key == QLatin1String("user id"))
            settings.user = value;
        else if (key == QLatin1String("password"))
            settings.password = value;
        else if (key == QLatin1String("data source"))
            settings.host = value;
        else if (key == QLatin1String("initial catalog"))
            settings.database = value;
        else if (key == QLatin1String("integrated security"))
            settings.isWinNT = value.trimmed().compare(QLatin1String("SSPI"), Qt::CaseInsensitive) == 0;
    }
    return settings;
}

QString ConnectionSettings::masterConnectionString(const QString &user, const QString &password,
                                                   const QString &host)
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
