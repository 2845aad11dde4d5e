#pragma once

// What the fuzz targets share: turning the fuzzer's bytes into text, stopping on a broken
// property so that libFuzzer keeps the input, and a scratch file for the parsers that read a
// file by name.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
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

// The far end of a connection as the fuzzer plays it: what it sends arrives a piece at a time,
// one piece now and one more at every wait (or arrive()); once all has arrived, a wait says the
// connection ended. What the near end writes is kept.
class PieceDevice final : public QIODevice
{
public:
    PieceDevice(QByteArray sends, qsizetype piece)
        : m_sends(std::move(sends))
        , m_piece(qMax<qsizetype>(piece, 1))
        , m_arrived(qMin(m_piece, m_sends.size()))
    {
        open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    }

    QByteArray written;

    // Makes the next piece available; false when everything has arrived already.
    bool arrive()
    {
        if (m_arrived == m_sends.size())
            return false;
        m_arrived = qMin(m_arrived + m_piece, m_sends.size());
        return true;
    }
    bool allArrived() const { return m_arrived == m_sends.size(); }
    qsizetype piece() const { return m_piece; }

    // The piece size byte 0 of an input asks for: 1 to 16 bytes, or 64 bytes to 15 KiB, so that
    // both the splits inside a header and long frames in few reads are reached.
    static qsizetype pieceFor(uint8_t byte) { return byte < 16 ? byte + 1 : (byte - 15) * 64; }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override
    {
        return m_arrived - m_read + QIODevice::bytesAvailable();
    }
    bool canReadLine() const override
    {
        return std::memchr(m_sends.constData() + m_read, '\n', size_t(m_arrived - m_read))
               || QIODevice::canReadLine();
    }
    bool waitForReadyRead(int) override { return arrive(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = qMin(maxSize, m_arrived - m_read);
        if (n <= 0)
            return 0;
        std::memcpy(data, m_sends.constData() + m_read, size_t(n));
        m_read += n;
        return n;
    }
    qint64 writeData(const char *data, qint64 size) override
    {
        written.append(data, size);
        return size;
    }

private:
    QByteArray m_sends;
    qsizetype m_piece;
    qsizetype m_arrived;
    qsizetype m_read = 0;
};

} // namespace Tarvo::Fuzz
