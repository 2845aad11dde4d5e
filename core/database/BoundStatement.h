#pragma once

#include <QString>
#include <QVariantList>

namespace Tarvo::Database {

// One statement as an engine runs it: its text and the values of its '?' parameters, in order
// (none for a text sent as it stands).
struct BoundStatement
{
    QString sql;
    QVariantList values;
};

} // namespace Tarvo::Database
