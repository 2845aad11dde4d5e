#include "ReleaseInstaller.h"

#include "InstalledRelease.h"
#include "ReleaseLog.h"
#include "SignedManifest.h"
#include "UpgradeLock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStorageInfo>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>

namespace Tarvo::Release {

namespace {
using Kind = UpgradeError::Kind;
using Action = UpgradeJournal::Action;

ReleaseInstaller::StepHook &stepHook()
{
    static ReleaseInstaller::StepHook hook;
    return hook;
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

std::filesystem::path fsPath(const QString &path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(native(path).toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// Whether anything stands at `path` (a dangling link too).
bool present(const QString &path)
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(fsPath(path), error));
}

// One rename, which the system makes whole or not at all. (QFile::rename would fall back to
// copying, which is neither.) Never replaces: the caller has moved anything in the way first.
Result<> moveFile(const QString &from, const QString &to)
{
    if (present(to))
        return failure(QStringLiteral("“%1”已经存在").arg(native(to)));
    if (!QDir().mkpath(QFileInfo(to).absolutePath()))
        return failure(
            QStringLiteral("无法建立文件夹“%1”").arg(native(QFileInfo(to).absolutePath())));
    std::error_code error;
    std::filesystem::rename(fsPath(from), fsPath(to), error);
    if (error) {
        return failure(QStringLiteral("无法把“%1”移到“%2”：%3")
                           .arg(native(from), native(to), QString::fromLocal8Bit(error.message())));
    }
    return {};
}

Result<> removeFile(const QString &path)
{
    std::error_code error;
    std::filesystem::remove(fsPath(path), error);
    if (error)
        return failure(QStringLiteral("无法删除“%1”：%2")
                           .arg(native(path), QString::fromLocal8Bit(error.message())));
    return {};
}

QString parentOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

QString humanSize(qint64 bytes)
{
    return QStringLiteral("%1 MB").arg(double(bytes) / (1024.0 * 1024.0), 0, 'f', 1);
}

UpgradeError notWritable(const QString &folder, const QString &reason)
{
    return {
        Kind::NotWritable,
        QStringLiteral("无法写入“%1”（%2），不能升级：请以有权修改程序文件夹的用户运行升级程序。")
            .arg(native(folder), reason)};
}

// Whether a file can be made and removed in `folder`: the only sure test of the right to
// rename files there (root, ACLs and read-only mounts all answer it truthfully).
bool canWriteIn(const QString &folder)
{
    QTemporaryFile probe(folder + QStringLiteral("/.tarvo-upgrade-XXXXXX"));
    return probe.open();
}
} // namespace

ReleaseInstaller::ReleaseInstaller(const QString &appFolder)
    : m_layout(appFolder)
{}

void ReleaseInstaller::setStepHook(StepHook hook)
{
    stepHook() = std::move(hook);
}

void ReleaseInstaller::reachStep(const QString &step)
{
    if (stepHook())
        stepHook()(step);
}

UpgradeResult<> ReleaseInstaller::checkRoom(const ReleaseManifest &release) const
{
    if (!QDir().mkpath(m_layout.workFolder) || !canWriteIn(m_layout.workFolder))
        return std::unexpected(notWritable(m_layout.workFolder,
                                           QStringLiteral("无法在程序文件夹旁建立升级用的文件夹")));
    // Each folder that exists and that a file of the release goes into.
    QSet<QString> folders{m_layout.appFolder};
    for (const ReleaseFile &file : release.files()) {
        QString folder = parentOf(file.path);
        while (!folder.isEmpty() && !QFileInfo(m_layout.appFile(folder)).isDir())
            folder = parentOf(folder);
        folders.insert(folder.isEmpty() ? m_layout.appFolder : m_layout.appFile(folder));
    }
    for (const QString &folder : folders) {
        if (!canWriteIn(folder))
            return std::unexpected(notWritable(folder, QStringLiteral("没有写入权限")));
    }
    // The staged files need their room once; moving them into place needs none.
    constexpr qint64 Margin = 4 * 1024 * 1024;
    const QStorageInfo storage(m_layout.workFolder);
    const qint64 needed = release.totalSize() + Margin;
    if (storage.isValid() && storage.bytesAvailable() >= 0 && storage.bytesAvailable() < needed) {
        return upgradeFailure(Kind::DiskFull,
                              QStringLiteral("磁盘空间不足：升级需要 %1，“%2”所在的磁盘只剩 %3。")
                                  .arg(humanSize(needed),
                                       native(m_layout.workFolder),
                                       humanSize(storage.bytesAvailable())));
    }
    return {};
}

UpgradeResult<> ReleaseInstaller::prepareStaging() const
{
    QDir staging(m_layout.stagingFolder);
    if ((staging.exists() && !staging.removeRecursively())
        || !QDir().mkpath(m_layout.stagingFolder))
        return std::unexpected(
            notWritable(m_layout.stagingFolder, QStringLiteral("无法清空升级用的文件夹")));
    return {};
}

void ReleaseInstaller::discard() const
{
    QDir(m_layout.workFolder).removeRecursively();
}

UpgradeResult<UpgradeJournal> ReleaseInstaller::plan(const ReleaseManifest &release,
                                                     const QString &fromVersion) const
{
    UpgradeJournal journal;
    journal.fromVersion = fromVersion;
    journal.toVersion = release.version().toString();

    QSet<QString> newPaths;
    QSet<QString> createdFolders;
    const auto place = [&](const QString &path) -> UpgradeResult<> {
        const QFileInfo target(m_layout.appFile(path));
        if (target.isDir() && !target.isSymLink()) {
            return upgradeFailure(
                Kind::InstallFailed,
                QStringLiteral("程序文件夹中“%1”是一个文件夹，而新版本在那里是一个文件，不能安装。")
                    .arg(native(target.filePath())));
        }
        newPaths.insert(path.toLower());
        if (present(target.filePath())) {
            journal.operations.append({Action::Replace, path});
            return {};
        }
        journal.operations.append({Action::Add, path});
        QStringList missing;
        for (QString folder = parentOf(path); !folder.isEmpty(); folder = parentOf(folder)) {
            if (QFileInfo(m_layout.appFile(folder)).isDir())
                break;
            missing.prepend(folder);
        }
        for (const QString &folder : missing) {
            if (!createdFolders.contains(folder)) {
                createdFolders.insert(folder);
                journal.createdFolders.append(folder);
            }
        }
        return {};
    };

    for (const ReleaseFile &file : release.files()) {
        if (UpgradeResult<> planned = place(file.path); !planned)
            return std::unexpected(planned.error());
    }
    // What the installed release had and this one has not. Compared without letter case: on
    // Windows "A.dll" and "a.dll" are one file, which the new release has just put in place.
    if (const std::optional<ReleaseManifest> installed
        = InstalledRelease::read(m_layout.appFolder)) {
        for (const ReleaseFile &file : installed->files()) {
            const QFileInfo old(m_layout.appFile(file.path));
            if (!newPaths.contains(file.path.toLower()) && (old.isFile() || old.isSymLink()))
                journal.operations.append({Action::Remove, file.path});
        }
    }
    // The record of the installed release last: the version changes with the last file.
    for (const QString &path : {InstalledRelease::manifestFileName(),
                                InstalledRelease::signatureFileName(),
                                InstalledRelease::versionFileName()}) {
        if (UpgradeResult<> planned = place(path); !planned)
            return std::unexpected(planned.error());
    }
    for (const UpgradeJournal::Operation &operation : journal.operations) {
        if (operation.action != Action::Remove
            && !QFileInfo(m_layout.stagedFile(operation.path)).isFile()) {
            return upgradeFailure(
                Kind::InstallFailed,
                QStringLiteral("升级用的文件夹中缺少“%1”，不能安装。").arg(operation.path));
        }
    }
    return journal;
}

UpgradeResult<> ReleaseInstaller::install(const SignedManifest &signedRelease,
                                          const ReleaseManifest &release,
                                          const QString &fromVersion) const
{
    QHash<QString, QByteArray> record;
    for (const auto &[name, bytes] : InstalledRelease::record(signedRelease, release))
        record.insert(name, bytes);
    const StagedCheck checkStaged = [&](const QString &path) -> Result<> {
        const QString staged = m_layout.stagedFile(path);
        const auto altered = [&] {
            return failure(
                QStringLiteral("升级用的文件夹中的“%1”在下载校验之后被改动过，不能安装").arg(path));
        };
        // A link would install something that stays where whoever made it can change it.
        std::error_code error;
        const auto status = std::filesystem::symlink_status(fsPath(staged), error);
        if (error || !std::filesystem::is_regular_file(status)
            || std::filesystem::hard_link_count(fsPath(staged), error) != 1 || error)
            return altered();
        QFile file(staged);
        if (!file.open(QIODevice::ReadOnly))
            return failure(
                QStringLiteral("无法读取“%1”：%2").arg(native(staged), file.errorString()));
        if (const auto it = record.constFind(path); it != record.cend()) {
            if (file.size() != it->size() || file.readAll() != *it)
                return altered();
            return {};
        }
        const ReleaseFile *expected = release.file(path);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (!expected || file.size() != expected->size || !hash.addData(&file)
            || hash.result() != expected->sha256)
            return altered();
        return {};
    };

    UpgradeResult<UpgradeJournal> journal = plan(release, fromVersion);
    if (!journal) {
        discard();
        return std::unexpected(journal.error());
    }
    reachStep(QStringLiteral("journal"));
    if (Result<> written = journal->write(m_layout.journalFile); !written) {
        discard();
        return std::unexpected(notWritable(m_layout.workFolder, written.error()));
    }

    Result<> applied = apply(*journal, checkStaged);
    if (applied) {
        reachStep(QStringLiteral("commit"));
        UpgradeJournal complete = *journal;
        complete.state = UpgradeJournal::State::Complete;
        applied = complete.write(m_layout.journalFile);
    }
    if (!applied) {
        qCWarning(lcRelease) << "Installing" << journal->toVersion
                             << "failed, rolling back:" << applied.error();
        if (Result<> undone = rollBack(*journal); !undone) {
            return upgradeFailure(
                Kind::Unfinished,
                QStringLiteral("替换文件时出错（%1），放回原有文件时又出错（%2）。"
                               "请关闭所有本系统的程序后再启动本系统，它会先放回原有的文件。")
                    .arg(applied.error(), undone.error()));
        }
        discard();
        return upgradeFailure(
            Kind::InstallFailed,
            QStringLiteral("替换文件时出错，已放回原有文件：%1").arg(applied.error()));
    }
    qCInfo(lcRelease) << "Installed release" << journal->toVersion << "over" << fromVersion;
    if (Result<> cleaned = cleanUp(); !cleaned)
        qCWarning(lcRelease) << "Clean-up after the upgrade is left for the next start:"
                             << cleaned.error();
    return {};
}

Result<> ReleaseInstaller::apply(const UpgradeJournal &journal,
                                 const StagedCheck &checkStaged) const
{
    reachStep(QStringLiteral("folders"));
    for (const QString &folder : journal.createdFolders) {
        if (!QDir().mkpath(m_layout.appFile(folder)))
            return failure(
                QStringLiteral("无法建立文件夹“%1”").arg(native(m_layout.appFile(folder))));
    }
    for (const UpgradeJournal::Operation &operation : journal.operations) {
        const QString &path = operation.path;
        if (operation.action != Action::Add) {
            reachStep(QStringLiteral("backup ") + path);
            if (Result<> moved = moveFile(m_layout.appFile(path), m_layout.backupFile(path));
                !moved)
                return moved;
        }
        if (operation.action != Action::Remove) {
            reachStep(QStringLiteral("place ") + path);
            if (Result<> intact = checkStaged(path); !intact)
                return intact;
            if (Result<> moved = moveFile(m_layout.stagedFile(path), m_layout.appFile(path));
                !moved)
                return moved;
        }
    }
    return {};
}

Result<> ReleaseInstaller::rollBack(const UpgradeJournal &journal) const
{
    // Every step looks where the file is, so an interrupted roll-back can simply run again.
    for (auto it = journal.operations.crbegin(); it != journal.operations.crend(); ++it) {
        const QString app = m_layout.appFile(it->path);
        const QString backup = m_layout.backupFile(it->path);
        reachStep(QStringLiteral("restore ") + it->path);
        switch (it->action) {
        case Action::Replace:
        case Action::Remove:
            if (present(backup)) {
                // What stands in its place now is the new release's file.
                if (present(app)) {
                    if (Result<> removed = removeFile(app); !removed)
                        return removed;
                }
                if (Result<> moved = moveFile(backup, app); !moved)
                    return moved;
            }
            break;
        case Action::Add:
            // Once moved out of staging it is in place: take it away again.
            if (!present(m_layout.stagedFile(it->path)) && present(app)) {
                if (Result<> removed = removeFile(app); !removed)
                    return removed;
            }
            break;
        }
    }
    for (auto it = journal.createdFolders.crbegin(); it != journal.createdFolders.crend(); ++it)
        QDir().rmdir(m_layout.appFile(*it)); // only when empty; a leftover empty folder is harmless
    qCInfo(lcRelease) << "Rolled back the upgrade from" << journal.fromVersion << "to"
                      << journal.toVersion;
    return {};
}

Result<> ReleaseInstaller::cleanUp() const
{
    reachStep(QStringLiteral("cleanup"));
    // The journal goes last: while it says "complete", a later start finishes the clean-up.
    for (const QString &folder : {m_layout.backupFolder, m_layout.stagingFolder}) {
        if (QDir dir(folder); dir.exists() && !dir.removeRecursively())
            return failure(QStringLiteral("无法删除“%1”").arg(native(folder)));
    }
    if (present(m_layout.journalFile)) {
        if (Result<> removed = removeFile(m_layout.journalFile); !removed)
            return removed;
    }
    QDir().rmdir(m_layout.workFolder);
    return {};
}

Result<ReleaseInstaller::Recovery> ReleaseInstaller::recover() const
{
    if (!present(m_layout.workFolder))
        return Recovery::Nothing;
    if (!present(m_layout.journalFile)) {
        // Only the download had begun: the application folder was not touched.
        if (!QDir(m_layout.workFolder).removeRecursively())
            return failure(QStringLiteral("无法删除“%1”").arg(native(m_layout.workFolder)));
        return Recovery::Discarded;
    }
    Result<UpgradeJournal> journal = UpgradeJournal::read(m_layout.journalFile);
    if (!journal)
        return failure(journal.error());
    if (journal->state == UpgradeJournal::State::Replacing) {
        if (Result<> undone = rollBack(*journal); !undone)
            return failure(undone.error());
        if (Result<> cleaned = cleanUp(); !cleaned)
            return failure(cleaned.error());
        return Recovery::RolledBack;
    }
    if (Result<> cleaned = cleanUp(); !cleaned)
        return failure(cleaned.error());
    return Recovery::Completed;
}

Result<ReleaseInstaller::Recovery> ReleaseInstaller::recoverAtStart(const QString &appFolder)
{
    const ReleaseInstaller installer(appFolder);
    if (!present(installer.layout().workFolder))
        return Recovery::Nothing;
    UpgradeResult<std::unique_ptr<UpgradeLock>> lock = UpgradeLock::acquire(installer.layout());
    if (!lock) {
        if (lock.error().kind == Kind::Busy)
            return failure(QStringLiteral("本系统正在升级，请等升级结束后再启动。"));
        return failure(
            QStringLiteral("上次升级没有完成，需要放回原有文件，但%1").arg(lock.error().message));
    }
    Result<Recovery> recovered = installer.recover();
    if (!recovered) {
        return failure(
            QStringLiteral("上次升级没有完成，程序文件夹“%1”中的文件不全，而放回原有文件时出错：%2"
                           "。请以有权修改程序文件夹的用户再启动一次本系统。")
                .arg(native(installer.layout().appFolder), recovered.error()));
    }
    return recovered;
}

} // namespace Tarvo::Release
