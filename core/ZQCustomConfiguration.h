#pragma once

#include "core_global.h"

#include <QList>
#include <QString>

#include <memory>
#include <utility>

class QSettings;

// A file-backed store of named text values, kept across runs. Every change is written at once
// and atomically (the file is replaced whole), so a crash leaves the old or the new file.
// The file is an INI file of UTF-8 text; its folder is created on the first write.
class TARVO_CORE_EXPORT TZQCustomConfiguration
{
public:
    explicit TZQCustomConfiguration(const QString &fileName);
    virtual ~TZQCustomConfiguration();

    TZQCustomConfiguration(const TZQCustomConfiguration &) = delete;
    TZQCustomConfiguration &operator=(const TZQCustomConfiguration &) = delete;

    QString fileName() const { return m_fileName; }

    // The stored value of `name`; empty when absent.
    virtual QString GetNodeValue(const QString &name) const;
    // Stores `value` under `name` and writes the file; throws ZQException when it cannot.
    virtual void SetNodeValue(const QString &name, const QString &value);
    // Stores every pair in one write of the file, so that they reach the disk together or not at
    // all; throws ZQException when it cannot. When the file already holds exactly these values
    // nothing is written (a write costs two flushes to the disk).
    void SetNodeValues(const QList<std::pair<QString, QString>> &values);
    // Called after each stored change.
    virtual void DoChanged();

protected:
    QSettings &settings() const { return *m_settings; }

private:
    void write();

    QString m_fileName;
    std::unique_ptr<QSettings> m_settings;
};
