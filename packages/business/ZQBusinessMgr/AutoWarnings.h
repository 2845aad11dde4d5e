#pragma once

#include <QList>
#include <QString>

class IDBAccess;

// What "自动预警" finds wrong in the signed-in account set: options the next login would stop
// on, an account set not yet opened for business, users without a password and users without
// a department.
namespace Tarvo::Business {

struct AutoWarning
{
    enum Level { Error, Warning, Hint }; // most serious first
    Level level;
    QString category;
    QString text;
};

// The warnings of the account set `access` is connected to, most serious first. Throws
// ZQException when the account set cannot be read.
QList<AutoWarning> collectAutoWarnings(IDBAccess &access);

QString levelText(AutoWarning::Level level);

} // namespace Tarvo::Business
