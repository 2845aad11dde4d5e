// The direct mode's settings string, as read from the configuration and the account-set
// catalogue, and the texts made from what it holds: the OLE DB text the login window and the
// settings dialog show, and the ODBC connection string a connection is opened with.
// Checks: what is read writes back and reads the same; the OLE DB text carries the password
// exactly when it is not blank; no value can add or change an attribute of the ODBC string.

#include "ConnectionSettings.h"
#include "FuzzSupport.h"
#include "OdbcConnection.h"

#include <QStringList>

using Tarvo::Database::ConnectionSettings;
using Tarvo::Database::OdbcConnection;
using Tarvo::Fuzz::check;

namespace {

// The attributes of an ODBC connection string as a driver manager splits it: key=value pairs
// at ";", a value in braces running to the closing brace, "}}" standing for "}".
QList<std::pair<QString, QString>> odbcAttributes(const QString &text, bool *ok)
{
    QList<std::pair<QString, QString>> attributes;
    *ok = true;
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype equals = text.indexOf(QLatin1Char('='), at);
        if (equals < 0) {
            *ok = false;
            return attributes;
        }
        const QString key = text.mid(at, equals - at);
        QString value;
        at = equals + 1;
        if (at < text.size() && text[at] == QLatin1Char('{')) {
            for (++at;; ++at) {
                if (at >= text.size()) {
                    *ok = false; // unterminated brace
                    return attributes;
                }
                if (text[at] == QLatin1Char('}')) {
                    if (at + 1 < text.size() && text[at + 1] == QLatin1Char('}')) {
                        value += QLatin1Char('}');
                        ++at;
                        continue;
                    }
                    ++at;
                    break;
                }
                value += text[at];
            }
            if (at < text.size() && text[at] != QLatin1Char(';')) {
                *ok = false; // text after the closing brace
                return attributes;
            }
        } else {
            const qsizetype end = text.indexOf(QLatin1Char(';'), at);
            value = text.mid(at, end < 0 ? text.size() - at : end - at);
            at = end < 0 ? text.size() : end;
        }
        attributes.append({key, value});
        ++at; // the ";"
    }
    return attributes;
}

void checkOdbc(const QString &driver, const ConnectionSettings &settings, const QString &input)
{
    const QString text = OdbcConnection::connectionString(driver, settings);
    bool ok = false;
    const auto attributes = odbcAttributes(text, &ok);
    check(ok, "the ODBC connection string does not parse", input, text);
    QStringList keys;
    QHash<QString, QString> values;
    for (const auto &[key, value] : attributes) {
        keys << key;
        values.insert(key, value);
    }
    QStringList expected{QStringLiteral("DRIVER"), QStringLiteral("SERVER")};
    if (keys.contains(QStringLiteral("PORT")))
        expected << QStringLiteral("PORT");
    if (!settings.database.isEmpty())
        expected << QStringLiteral("DATABASE");
    if (settings.isWinNT)
        expected << QStringLiteral("Trusted_Connection");
    else
        expected << QStringLiteral("UID") << QStringLiteral("PWD");
    if (driver == QLatin1String("FreeTDS"))
        expected << QStringLiteral("TDS_Version") << QStringLiteral("ClientCharset");
    check(keys == expected, "a value changed the ODBC string's attributes", input, text);
    if (!settings.database.isEmpty())
        check(values.value(QStringLiteral("DATABASE")) == settings.database,
              "database changed",
              input,
              text);
    if (!settings.isWinNT) {
        check(values.value(QStringLiteral("UID")) == settings.user, "user changed", input, text);
        check(values.value(QStringLiteral("PWD")) == settings.password,
              "password changed",
              input,
              text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = Tarvo::Fuzz::textOf(data, size);
    const ConnectionSettings read = ConnectionSettings::fromSettingsString(input);
    const ConnectionSettings onDefaults
        = ConnectionSettings::fromSettingsString(input, ConnectionSettings::defaults());

    // Values read never hold ";" or "=", so what is written reads back the same (every writer
    // writes IsWinNT=False).
    ConnectionSettings expected = read;
    expected.isWinNT = false;
    const QString written = read.toSettingsString();
    check(ConnectionSettings::fromSettingsString(written) == expected,
          "the settings string does not read back",
          input,
          written);
    ConnectionSettings onServer
        = ConnectionSettings::fromSettingsString(read.toServerSettingsString(), onDefaults);
    check(onServer.database == onDefaults.database, "the server string set a database", input);

    // The master login and its OLE DB text.
    const ConnectionSettings master = read.master();
    check(master.database == QLatin1String("master") && !master.isWinNT
              && (master.password.isEmpty() || !master.password.trimmed().isEmpty()),
          "master() broke its contract",
          input);
    const QString oleDb = read.toMasterOleDbString();
    const bool withPassword = !read.password.trimmed().isEmpty();
    check(oleDb.startsWith(QLatin1String("Provider=SQLOLEDB.1;")),
          "OLE DB text without provider",
          input,
          oleDb);
    check(oleDb.endsWith(QLatin1String(";Initial Catalog=master;Data Source=") + read.host),
          "OLE DB text does not end with the server",
          input,
          oleDb);
    check(oleDb.contains(QLatin1String(";Persist Security Info=True;")) == withPassword
              && oleDb.contains(QLatin1String(";Persist Security Info=False;")) == !withPassword,
          "Persist Security Info does not follow the password",
          input,
          oleDb);
    if (withPassword)
        check(oleDb.startsWith(QLatin1String("Provider=SQLOLEDB.1;Password=") + read.password
                               + QLatin1String(";Persist Security Info=True;User ID=")),
              "the password is not copied exactly",
              input,
              oleDb);

    for (const ConnectionSettings &settings : {read, onDefaults, master}) {
        checkOdbc(QStringLiteral("FreeTDS"), settings, input);
        checkOdbc(QStringLiteral("SQL Server"), settings, input);
    }
    return 0;
}
