#pragma once

// A small test runner for the Windows platform tests, which build without Qt. Each case prints
// one line; the run ends with "N passed, N failed" and a non-zero exit code when any failed.

#include <cstdio>
#include <exception>
#include <functional>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace TarvoTest {

struct Failure final
{
    std::string message;
};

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

[[noreturn]] inline void fail(const char *file, int line, const std::string &what)
{
    std::string name = file;
    const std::size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    throw Failure{name + ":" + std::to_string(line) + ": " + what};
}

class Suite final
{
public:
    void add(std::string name, std::function<void()> body)
    {
        m_cases.push_back({std::move(name), std::move(body)});
    }

    // Runs every case whose name contains `filter` (all when empty).
    int run(const std::string &filter = {})
    {
        int passed = 0;
        int failed = 0;
        for (const Case &c : m_cases) {
            if (!filter.empty() && c.name.find(filter) == std::string::npos)
                continue;
            std::string problem;
            try {
                c.body();
            } catch (const Failure &f) {
                problem = f.message;
            } catch (const std::exception &e) {
                problem = std::string("unexpected exception: ") + e.what();
            } catch (...) {
                problem = "unexpected exception";
            }
            if (problem.empty()) {
                ++passed;
                std::printf("PASS   %s\n", c.name.c_str());
            } else {
                ++failed;
                std::printf("FAIL   %s\n       %s\n", c.name.c_str(), problem.c_str());
            }
            std::fflush(stdout);
        }
        std::printf("%d passed, %d failed\n", passed, failed);
        std::fflush(stdout);
        return failed == 0 && passed > 0 ? 0 : 1;
    }

private:
    struct Case
    {
        std::string name;
        std::function<void()> body;
    };
    std::vector<Case> m_cases;
};

} // namespace TarvoTest

#define TARVO_CHECK(condition)                                                                     \
    do {                                                                                           \
        if (!(condition))                                                                          \
            TarvoTest::fail(__FILE__, __LINE__, "check failed: " #condition);                     \
    } while (false)

#define TARVO_CHECK_MSG(condition, message)                                                        \
    do {                                                                                           \
        if (!(condition))                                                                          \
            TarvoTest::fail(__FILE__, __LINE__,                                                    \
                            std::string("check failed: " #condition ": ") + (message));            \
    } while (false)

#define TARVO_COMPARE(actual, expected)                                                            \
    do {                                                                                           \
        const auto &tarvoActual_ = (actual);                                                       \
        const auto &tarvoExpected_ = (expected);                                                   \
        if (!(tarvoActual_ == tarvoExpected_))                                                     \
            TarvoTest::fail(__FILE__, __LINE__,                                                    \
                            std::string(#actual " is ") + TarvoTest::printable(tarvoActual_)       \
                                + ", expected " + TarvoTest::printable(tarvoExpected_));           \
    } while (false)
