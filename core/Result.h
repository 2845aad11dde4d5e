#pragma once

#include <QString>

#include <expected>

namespace Tarvo {

// The outcome of an operation that can fail: its value, or why it failed as a text fit for the
// user (never holding a password). Data code returns these; only the points where an error is
// meant to reach the general error handling throw ZQException instead.
template<typename T = void>
using Result = std::expected<T, QString>;

// The failed outcome with `reason`.
inline std::unexpected<QString> failure(QString reason)
{
    return std::unexpected<QString>(std::move(reason));
}

// Why `result` failed; empty when it did not.
template<typename T>
QString errorOf(const Result<T> &result)
{
    return result ? QString() : result.error();
}

} // namespace Tarvo
