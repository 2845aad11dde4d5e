#include "ZQCustomConfiguration.h"

#include "InterruptedSave.h"
#include "ZQException.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>

using Tarvo::ZQException;

TZQCustomConfiguration::TZQCustomConfiguration(const QString &fileName)
    : m_fileName(fileName)
    , m_settings(std::make_unique<QSettings>(fileName, QSettings::IniFormat))
{
    // QSettings writes through a temporary file and renames it over the old one.
    m_settings->setAtomicSyncRequired(true);
}

TZQCustomConfiguration::~TZQCustomConfiguration() = default;

QString TZQCustomConfiguration::GetNodeValue(const QString &name) const
{
    return m_settings->value(name).toString();
}

void TZQCustomConfiguration::SetNodeValue(const QString &name, const QString &value)
{
    QDir().mkpath(QFileInfo(m_fileName).absolutePath());
    // A save cut short by a crash must neither stall this one nor leave its files behind.
    Tarvo::InterruptedSave::clearBefore(m_fileName);
    m_settings->setValue(name, value);
    write();
}

void TZQCustomConfiguration::SetNodeValues(const QList<std::pair<QString, QString>> &values)
{
    // Without changes of its own pending, sync() only rereads the file when another process
    // has changed it, so the comparison below is with what is on the disk.
    m_settings->sync();
    const bool unchanged = QFileInfo::exists(m_fileName)
                           && std::all_of(values.begin(), values.end(), [this](const auto &pair) {
                                  const QVariant stored = m_settings->value(pair.first);
                                  return stored.isValid() && stored.toString() == pair.second;
                              });
    if (unchanged)
        return;
    QDir().mkpath(QFileInfo(m_fileName).absolutePath());
    Tarvo::InterruptedSave::clearBefore(m_fileName);
    for (const auto &[name, value] : values)
        m_settings->setValue(name, value);
    write();
}

void TZQCustomConfiguration::write()
{
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError) {
        throw ZQException(QStringLiteral("无法写入配置文件“%1”。")
                              .arg(QDir::toNativeSeparators(m_fileName)));
    }
    DoChanged();
}

void TZQCustomConfiguration::DoChanged() {}
