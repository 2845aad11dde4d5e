#pragma once

// What the fuzz targets share: turning the fuzzer's bytes into text, stopping on a broken
// property so that libFuzzer keeps the input, and a scratch file for the parsers that read a
// file by name.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Tarvo::Fuzz {

// Stops the run with `what` (and the texts involved) when a property does not hold; libFuzzer
// then writes the input out as crash-<hash>.
inline void
check(bool holds, const char *what, const QString &input = {}, const QString &output = {})
{
    if (holds)
        return;
    std::fprintf(stderr, "property broken: %s\n", what);
    if (!input.isEmpty())
        std::fprintf(stderr, "input:  %s\n", input.toUtf8().constData());
    if (!output.isEmpty())
        std::fprintf(stderr, "output: %s\n", output.toUtf8().constData());
    std::abort();
}

inline QByteArray bytesOf(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// The input as text: a leading 0x01 reads the rest as UTF-16, which reaches lone surrogates and
// every character; otherwise the bytes are UTF-8, where the dictionaries' words work best.
inline QString textOf(const uint8_t *data, size_t size)
{
    if (size > 0 && data[0] == 1) {
        QString text((qsizetype(size) - 1) / 2, Qt::Uninitialized);
        std::memcpy(text.data(), data + 1, size_t(text.size()) * 2);
        return text;
    }
    return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}

// A file holding the input, for the parsers that read a file by name: a new folder every time,
// so that nothing an earlier input left (QSettings keeps what it parsed of a file, by name) can
// bear on this one.
class ScratchFile
{
public:
    ScratchFile(const QByteArray &contents, const QString &name)
    {
        static QTemporaryDir root(scratchRoot() + QStringLiteral("/tarvo-fuzz-XXXXXX"));
        static quint64 counter = 0;
        m_folder = root.filePath(QString::number(++counter));
        m_path = m_folder + QLatin1Char('/') + name;
        QFile file(m_path);
        if (!QDir().mkpath(m_folder) || !file.open(QIODevice::WriteOnly)
            || file.write(contents) != contents.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(m_path));
            std::abort();
        }
    }
    ~ScratchFile() { QDir(m_folder).removeRecursively(); }
    ScratchFile(const ScratchFile &) = delete;
    ScratchFile &operator=(const ScratchFile &) = delete;

    const QString &path() const { return m_path; }

private:
    // Memory where Linux offers it: the run writes a file for every input.
    static QString scratchRoot()
    {
        const QString shm = QStringLiteral("/dev/shm");
        return QFileInfo(shm).isDir() && QFileInfo(shm).isWritable() ? shm : QDir::tempPath();
    }

    QString m_folder;
    QString m_path;
};

} // namespace Tarvo::Fuzz
