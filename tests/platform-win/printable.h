#pragma once

// Values as a failed comparison of the Windows platform tests prints them: bytes and wide text
// with their control and non-ASCII characters escaped, so that a wrong code page or line end
// shows. TARVO_COMPARE is doctest's REQUIRE with these texts in its message.

#include <doctest/doctest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <type_traits>

namespace TarvoTest {

inline std::string printable(const std::string &bytes)
{
    std::string out = "\"";
    static const char hex[] = "0123456789ABCDEF";
    for (const unsigned char c : bytes) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out + "\"";
}

inline std::string printable(const std::wstring &text)
{
    std::string out = "L\"";
    for (const wchar_t c : text) {
        if (c >= 0x20 && c < 0x7F && c != L'"') {
            out += static_cast<char>(c);
        } else {
            char code[12];
            std::snprintf(code, sizeof code, "\\u%04X", static_cast<unsigned>(c));
            out += code;
        }
    }
    return out + "\"";
}

inline std::string printable(const char *text)
{
    return printable(std::string(text ? text : ""));
}

inline std::string printable(const wchar_t *text)
{
    return printable(std::wstring(text ? text : L""));
}

inline std::string printable(bool value)
{
    return value ? "true" : "false";
}

template<typename T>
std::enable_if_t<std::is_arithmetic_v<T>, std::string> printable(T value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

} // namespace TarvoTest

#define TARVO_COMPARE(actual, expected)                                                            \
    do {                                                                                           \
        const auto &tarvoActual_ = (actual);                                                       \
        const auto &tarvoExpected_ = (expected);                                                   \
        REQUIRE_MESSAGE(static_cast<bool>(tarvoActual_ == tarvoExpected_),                         \
                        (std::string(#actual " is ") + TarvoTest::printable(tarvoActual_)          \
                         + ", expected " + TarvoTest::printable(tarvoExpected_)));                 \
    } while (false)
