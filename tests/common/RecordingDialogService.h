#pragma once

#include "DialogService.h"

#include <QGuiApplication>
#include <QList>
#include <QString>

// Records every message box and answers questions from a script (yes when the script is empty).
class RecordingDialogService final : public Tarvo::DialogService
{
public:
    struct Box
    {
        Kind kind;
        QString message;
        QString caption;
        int flags;
        // Whether an override cursor (the hourglass) stood over the box.
        bool underBusyCursor;
    };

    bool show(Kind kind, const QString &message, const QString &caption, int flags) override
    {
        boxes.append({kind, message, caption, flags, QGuiApplication::overrideCursor() != nullptr});
        if (kind != Kind::Query)
            return true;
        return answers.isEmpty() ? true : answers.takeFirst();
    }

    QList<Box> boxes;
    QList<bool> answers;
};

// Installs a RecordingDialogService for the lifetime of this object.
class ScopedDialogRecorder
{
public:
    ScopedDialogRecorder()
    {
        auto service = std::make_unique<RecordingDialogService>();
        m_service = service.get();
        m_previous = Tarvo::DialogService::install(std::move(service));
    }
    ~ScopedDialogRecorder() { Tarvo::DialogService::install(std::move(m_previous)); }

    RecordingDialogService *operator->() const { return m_service; }
    RecordingDialogService &operator*() const { return *m_service; }

private:
    RecordingDialogService *m_service;
    std::unique_ptr<Tarvo::DialogService> m_previous;
};
