#pragma once

#include "Result.h"
#include "installation_global.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace Tarvo::Release {

// What an upgrade that has begun to change the application folder is doing, kept in the work
// folder so that the next start can finish or undo it. Written with QSaveFile: after a crash it
// is there whole, or not at all.
//
// Each operation moves one file, in the order listed:
//   replace  the old file to backup/, then the staged one into place;
//   add      the staged file into place (the folder had none);
//   remove   the old file to backup/ (the new release no longer has it).
// Every step is one rename, so the files' whereabouts say how far an operation got.
struct TARVO_INSTALLATION_EXPORT UpgradeJournal
{
    enum class State {
        Replacing, // files are being moved; undone when interrupted
        Complete,  // every file is in place; only the clean-up is left
    };
    enum class Action { Replace, Add, Remove };
    struct Operation
    {
        Action action;
        QString path;
        bool operator==(const Operation &) const = default;
    };

    State state = State::Replacing;
    QString fromVersion;
    QString toVersion;
    QList<Operation> operations;
    QStringList createdFolders; // under the application folder, parents first

    Result<> write(const QString &fileName) const;
    static Result<UpgradeJournal> read(const QString &fileName);
};

} // namespace Tarvo::Release
