#include "UpgradeJournal.h"

#include "InstalledRelease.h"
#include "ReleaseManifest.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace Tarvo::Release {

namespace {
const QString kState = QStringLiteral("state");
const QString kFrom = QStringLiteral("from");
const QString kTo = QStringLiteral("to");
const QString kOperations = QStringLiteral("operations");
const QString kFolders = QStringLiteral("createdFolders");
const QString kAction = QStringLiteral("action");
const QString kPath = QStringLiteral("path");

QString stateName(UpgradeJournal::State state)
{
    return state == UpgradeJournal::State::Complete ? QStringLiteral("complete")
                                                    : QStringLiteral("replacing");
}

QString actionName(UpgradeJournal::Action action)
{
    switch (action) {
    case UpgradeJournal::Action::Replace:
        return QStringLiteral("replace");
    case UpgradeJournal::Action::Add:
        return QStringLiteral("add");
    case UpgradeJournal::Action::Remove:
        return QStringLiteral("remove");
    }
    return {};
}

// Paths in a journal are only ever ones the upgrade itself wrote, but the file sits on disk
// where anything can change it: a path that leaves the application folder is refused.
bool safePath(const QString &path)
{
    const QString problem = ReleaseManifest::pathProblem(path);
    return problem.isEmpty() || InstalledRelease::isRecordFile(path);
}
} // namespace

Result<> UpgradeJournal::write(const QString &fileName) const
{
    QJsonArray operationArray;
    for (const Operation &operation : operations)
        operationArray.append(
            QJsonObject{{kAction, actionName(operation.action)}, {kPath, operation.path}});
    const QJsonObject root{{kState, stateName(state)},
                           {kFrom, fromVersion},
                           {kTo, toVersion},
                           {kOperations, operationArray},
                           {kFolders, QJsonArray::fromStringList(createdFolders)}};
    const QByteArray bytes = QJsonDocument(root).toJson();
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        return failure(QStringLiteral("无法写入升级记录“%1”：%2")
                           .arg(QDir::toNativeSeparators(fileName), file.errorString()));
    }
    return {};
}

Result<UpgradeJournal> UpgradeJournal::read(const QString &fileName)
{
    const QString unreadable
        = QStringLiteral("升级记录“%1”无法读取").arg(QDir::toNativeSeparators(fileName));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return failure(unreadable + QStringLiteral("：") + file.errorString());
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    UpgradeJournal journal;
    const QString state = root.value(kState).toString();
    if (state == stateName(State::Complete))
        journal.state = State::Complete;
    else if (state == stateName(State::Replacing))
        journal.state = State::Replacing;
    else
        return failure(unreadable + QStringLiteral("。"));
    journal.fromVersion = root.value(kFrom).toString();
    journal.toVersion = root.value(kTo).toString();
    for (const QJsonValue &value : root.value(kOperations).toArray()) {
        const QJsonObject entry = value.toObject();
        Operation operation{Action::Replace, entry.value(kPath).toString()};
        const QString action = entry.value(kAction).toString();
        if (action == actionName(Action::Add))
            operation.action = Action::Add;
        else if (action == actionName(Action::Remove))
            operation.action = Action::Remove;
        else if (action != actionName(Action::Replace))
            return failure(unreadable + QStringLiteral("。"));
        if (!safePath(operation.path))
            return failure(unreadable + QStringLiteral("。"));
        journal.operations.append(operation);
    }
    for (const QJsonValue &value : root.value(kFolders).toArray()) {
        if (!ReleaseManifest::pathProblem(value.toString()).isEmpty())
            return failure(unreadable + QStringLiteral("。"));
        journal.createdFolders.append(value.toString());
    }
    return journal;
}

} // namespace Tarvo::Release
