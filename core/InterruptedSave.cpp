#include "InterruptedSave.h"

#include "CoreLog.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>

namespace Tarvo {

namespace {

// The temporaries QSaveFile makes for `fileName`: its name, a dot and six letters or digits.
QRegularExpression temporaryName(const QString &fileName)
{
    return QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(fileName)
                              + QStringLiteral("\\.[A-Za-z0-9]{6}$"));
}

} // namespace

int InterruptedSave::clearBefore(const QString &fileName)
{
    const QString lockName = fileName + QStringLiteral(".lock");
    QFileInfo lockInfo(lockName);
    if (!lockInfo.exists())
        return 0; // the usual case: no save of this file is under way or was cut short
    // The dead save took its lock at this moment; its temporaries came after.
    const QDateTime since = lockInfo.lastModified();

    QLockFile lock(lockName);
    // A lock whose owner's process is gone is taken over at once by QLockFile itself; one held
    // by a live process is not.
    if (!lock.tryLock(0)) {
        lockInfo.refresh();
        if (!lockInfo.exists() || lockInfo.size() > 0)
            return 0; // held by a live writer, or just released
        // Empty: its owner died before it could write who it was. Give a live writer that has
        // just made it the time to fill it.
        const qint64 age = lockInfo.lastModified().msecsTo(QDateTime::currentDateTime());
        if (age < EmptyLockGraceMs)
            QThread::msleep(quint64(EmptyLockGraceMs - std::max<qint64>(age, 0)));
        lockInfo.refresh();
        if (!lockInfo.exists() || lockInfo.size() > 0)
            return 0;
        // Refused while any process holds the file's own lock, as a live writer does.
        if (!lock.removeStaleLockFile() || !lock.tryLock(0))
            return 0;
    }

    // Holding the lock: no live save of this file is under way, so what matches is left over.
    const QFileInfo file(fileName);
    const QDir folder = file.absoluteDir();
    const QRegularExpression pattern = temporaryName(file.fileName());
    int removed = 0;
    for (const QFileInfo &entry : folder.entryInfoList(QDir::Files | QDir::Hidden)) {
        if (pattern.match(entry.fileName()).hasMatch() && entry.lastModified() >= since
            && QFile::remove(entry.absoluteFilePath())) {
            ++removed;
        }
    }
    lock.unlock();
    if (removed > 0) {
        qCWarning(lcConfiguration).noquote()
            << "an earlier save of" << QDir::toNativeSeparators(fileName)
            << "was cut short; removed" << removed << "temporary file(s) it left";
    }
    return removed;
}

} // namespace Tarvo
