#include "ConsoleStreams.h"

#include <QTextStream>

#include <cstdio>

namespace Tarvo {

namespace {

// Destroyed at the program's exit, which flushes what is left.
class ConsoleStream final : public QTextStream
{
public:
    explicit ConsoleStream(FILE *file)
        : QTextStream(file)
    {
        setEncoding(QStringConverter::System);
    }
};

} // namespace

QTextStream &consoleOut()
{
    static ConsoleStream stream(stdout);
    return stream;
}

QTextStream &consoleErr()
{
    static ConsoleStream stream(stderr);
    return stream;
}

QTextStream &consoleIn()
{
    static ConsoleStream stream(stdin);
    return stream;
}

} // namespace Tarvo
