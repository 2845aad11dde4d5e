#pragma once

#include <QString>

// The modules "ZQBusinessMgr.BPL" brings. resources/Modules.ini lists the same ids, package and
// classes, so that the main window finds a module's class before the package is loaded.
namespace Tarvo::Business {

inline constexpr int AccountOptionModule = 1001;
inline constexpr int AutoWarningModule = 1009;
inline constexpr int SalesOrderBill = 2001;

inline QString packageFileName()
{
    return QStringLiteral("ZQBusinessMgr.BPL");
}

} // namespace Tarvo::Business
