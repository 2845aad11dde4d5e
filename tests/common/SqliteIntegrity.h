#pragma once

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

// Runs PRAGMA integrity_check on every SQLite file ("*.db") of `folder`, each on a connection of
// its own. The files that answered "ok" go to `checked`; the answer is empty when all did, else
// what went wrong with the first that did not.
inline QString sqliteIntegrityProblem(const QDir &folder, QStringList &checked)
{
    for (const QString &file : folder.entryList({QStringLiteral("*.db")}, QDir::Files)) {
        const QString name = QStringLiteral("integrity-") + file;
        QString problem;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(folder.filePath(file));
            QSqlQuery check(db);
            if (!db.open())
                problem = file + QStringLiteral(": cannot be opened: ") + db.lastError().text();
            else if (!check.exec(QStringLiteral("PRAGMA integrity_check")) || !check.next())
                problem = file + QStringLiteral(": no answer: ") + check.lastError().text();
            else if (const QString answer = check.value(0).toString();
                     answer != QLatin1String("ok"))
                problem = file + QStringLiteral(": ") + answer;
            else
                checked << file;
        }
        QSqlDatabase::removeDatabase(name);
        if (!problem.isEmpty())
            return problem;
    }
    return {};
}
