#include "OdbcServerBrowser.h"

#include "DbToolsLog.h"

#include <QLoggingCategory>

#include <sql.h>
#include <sqlext.h>

#include <cstring>

namespace Tarvo::DbTools {

namespace {

// Room for the browse answer; the driver cuts a longer one, which at worst loses the last names.
constexpr SQLSMALLINT answerBufferSize = 4824;
} // namespace

bool OdbcServerBrowser::browse(QStringList &items)
{
    bool result = false;
    // SQLBrowseConnect takes a writable buffer even for its input.
    char request[] = "Driver={SQL Server}";
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;

    SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    if (rc == SQL_ERROR) {
        env = SQL_NULL_HENV;
    } else if ((rc = SQLSetEnvAttr(
                    env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0))
               == SQL_SUCCESS) {
        rc = SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        if (rc != SQL_SUCCESS) {
            dbc = SQL_NULL_HDBC;
        } else {
            char answer[answerBufferSize] = {};
            SQLSMALLINT length = 0;
            rc = SQLBrowseConnect(dbc,
                                  reinterpret_cast<SQLCHAR *>(request),
                                  SQL_NTS,
                                  reinterpret_cast<SQLCHAR *>(answer),
                                  answerBufferSize,
                                  &length);
            if (rc != SQL_ERROR) {
                // The driver writes a terminated text; stop at the buffer's end all the same.
                const auto size = qsizetype(::strnlen(answer, sizeof answer));
                items += parseAnswer(QString::fromLocal8Bit(answer, size));
                result = true;
            }
        }
    }
    if (!result)
        qCDebug(lcDbTools) << "Browsing for SQL Server instances failed, ODBC return code" << rc;

    if (dbc != SQL_NULL_HDBC) {
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }
    if (env != SQL_NULL_HENV)
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    return result;
}

QStringList OdbcServerBrowser::parseAnswer(const QString &answer)
{
    QStringList servers;
    const QLatin1String open("={");
    const qsizetype start = answer.indexOf(open);
    if (start < 0)
        return servers;
    QString rest = answer.mid(start + open.size());
    const qsizetype close = rest.indexOf(QLatin1Char('}'));
    if (close >= 0)
        rest.truncate(close);
    while (!rest.isEmpty()) {
        const qsizetype comma = rest.indexOf(QLatin1Char(','));
        if (comma < 0) {
            servers.append(rest);
            break;
        }
        servers.append(rest.left(comma));
        rest.remove(0, comma + 1);
    }
    return servers;
}

} // namespace Tarvo::DbTools
