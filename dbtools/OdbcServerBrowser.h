#pragma once

#include <QString>
#include <QStringList>

namespace Tarvo::DbTools {

// Lists the SQL Server instances the ODBC driver manager can see, for the server box of the
// settings dialog. Asks the "SQL Server" driver through SQLBrowseConnect; on Linux that driver is
// usually not registered with unixODBC, and browsing then simply finds nothing.
class OdbcServerBrowser final
{
public:
    OdbcServerBrowser() = delete;

    // Appends the servers the driver names to `items`; false when the driver manager or the
    // driver refused (nothing is appended then).
    static bool browse(QStringList &items);

    // The server names in a browse answer such as
    // "SERVER:Server={A,B\INST};UID:Login ID=?;...": the ","-separated text between the first
    // "={" and the next "}", each name as it stands (not trimmed, not sorted, duplicates kept).
    static QStringList parseAnswer(const QString &answer);
};

} // namespace Tarvo::DbTools
