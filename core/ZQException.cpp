#include "ZQException.h"

namespace Tarvo {

ZQException::ZQException(QString message)
    : m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
{}

const char *ZQException::what() const noexcept
{
    return m_utf8.constData();
}

} // namespace Tarvo
