#pragma once

#include "Result.h"
#include "core_global.h"

#include <QString>

#include <exception>

namespace Tarvo {

// The one error type of the framework. Code that lets an error travel to the general error
// handling throws it with a message fit for the user; ErrorHandlingApplication shows it.
class TARVO_CORE_EXPORT ZQException : public std::exception
{
public:
    explicit ZQException(QString message);

    QString message() const { return m_message; }
    const char *what() const noexcept override;

private:
    QString m_message;
    QByteArray m_utf8;
};

// The value of `result`, or its reason thrown as ZQException: for the points where an error is
// meant to reach the general error handling.
template<typename T>
T valueOrThrow(Result<T> result)
{
    if (!result)
        throw ZQException(result.error());
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

} // namespace Tarvo
