#pragma once

#include "core_global.h"

#include <atomic>

namespace Tarvo::Database {

// Lets another thread stop what the connections watching it run (DatabaseConnection::
// setInterrupt): while it is set, a running statement fails soon and a new one as soon as it
// has done a little work. Any thread may set, clear and read it.
//
// The embedded engine checks it every few thousand steps of a statement. Over ODBC nothing
// can be stopped from outside the statement's own call; there the driver's query time-out
// (DatabaseConnection::Limits::statementTimeoutMs) bounds a statement instead.
class TARVO_CORE_EXPORT StatementInterrupt final
{
public:
    void set() { m_set.store(true, std::memory_order_relaxed); }
    void clear() { m_set.store(false, std::memory_order_relaxed); }
    bool isSet() const { return m_set.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> m_set{false};
};

} // namespace Tarvo::Database
