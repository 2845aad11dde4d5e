#include "OpenTabsMemory.h"

#include "ShellLog.h"

#include "AuthorMgr.h"
#include "Global.h"
#include "ModuleManager.h"
#include "ZQConfiguration.h"
#include "ZQException.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSaveFile>

namespace Tarvo::Shell {

namespace {

const QString kNavigationClass = QStringLiteral("TZQNavigationFrom");
const QString kBillId = QStringLiteral("BillID");
constexpr int kFormat = 1;

// Parameter values a tab can be opened with again: what the form manager's callers pass.
bool storable(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Bool:
    case QMetaType::Double:
    case QMetaType::QString:
        return true;
    default:
        return false;
    }
}

QJsonObject tabToJson(const OpenTabsMemory::Tab &tab)
{
    QJsonArray params;
    for (const auto &[name, value] : tab.params) {
        if (!storable(value))
            continue;
        params.append(
            QJsonObject{{QStringLiteral("name"), name},
                        {QStringLiteral("type"), QString::fromLatin1(value.metaType().name())},
                        {QStringLiteral("value"), QJsonValue::fromVariant(value)}});
    }
    return {{QStringLiteral("class"), tab.className},
            {QStringLiteral("caption"), tab.caption},
            {QStringLiteral("params"), params}};
}

OpenTabsMemory::Tab tabFromJson(const QJsonObject &object)
{
    OpenTabsMemory::Tab tab;
    tab.className = object.value(QStringLiteral("class")).toString();
    tab.caption = object.value(QStringLiteral("caption")).toString();
    for (const QJsonValue &entry : object.value(QStringLiteral("params")).toArray()) {
        const QJsonObject param = entry.toObject();
        QVariant value = param.value(QStringLiteral("value")).toVariant();
        const QMetaType type
            = QMetaType::fromName(param.value(QStringLiteral("type")).toString().toLatin1());
        if (!type.isValid() || !value.convert(type) || !storable(value))
            continue; // a value this program would not have stored
        tab.params.append({param.value(QStringLiteral("name")).toString(), value});
    }
    return tab;
}

bool sameOwner(const QJsonObject &entry, const OpenTabsMemory::Owner &owner)
{
    return entry.value(QStringLiteral("account")).toString() == owner.account
           && entry.value(QStringLiteral("userId")).toInt() == owner.userId
           && entry.value(QStringLiteral("userNumber")).toString() == owner.userNumber;
}

} // namespace

int OpenTabsMemory::Tab::moduleId() const
{
    for (const auto &[name, value] : params) {
        if (name == kBillId)
            return value.toInt();
    }
    return 0;
}

QString OpenTabsMemory::Reopened::note() const
{
    QStringList parts;
    if (!refused.isEmpty())
        parts << QStringLiteral("您已没有权限打开以下窗口，未重新打开：%1")
                     .arg(refused.join(QStringLiteral("、")));
    if (!failed.isEmpty())
        parts << QStringLiteral("以下窗口未能重新打开：%1").arg(failed.join(QStringLiteral("、")));
    return parts.join(QStringLiteral("；"));
}

OpenTabsMemory::OpenTabsMemory(QString fileName)
    : m_fileName(std::move(fileName))
{}

QString OpenTabsMemory::defaultFileName()
{
    return Global().GetSitePath() + QStringLiteral("Profile") + QDir::separator()
           + QStringLiteral("OpenTabs.json");
}

OpenTabsMemory::When OpenTabsMemory::configured()
{
    const QString value
        = Global().GetConfiguration().GetNodeValue(QStringLiteral("Shell/RememberTabs")).trimmed();
    if (value.compare(QStringLiteral("Always"), Qt::CaseInsensitive) == 0)
        return When::Always;
    if (value.compare(QStringLiteral("Never"), Qt::CaseInsensitive) == 0)
        return When::Never;
    return When::OperatorChange;
}

OpenTabsMemory::Tabs OpenTabsMemory::capture(const QMdiArea &area)
{
    Tabs captured;
    const QMdiSubWindow *current = area.currentSubWindow();
    for (const QMdiSubWindow *sub : area.subWindowList(QMdiArea::CreationOrder)) {
        const TZQFormManager::Creation creation = TZQFormManager::creationOf(sub->widget());
        if (creation.className.isEmpty() || creation.className == kNavigationClass)
            continue;
        if (sub == current)
            captured.active = int(captured.tabs.size());
        captured.tabs.append({creation.className, sub->windowTitle(), creation.params});
    }
    return captured;
}

OpenTabsMemory::Reopened OpenTabsMemory::reopen(const Tabs &tabs)
{
    Reopened reopened;
    QMdiSubWindow *active = nullptr;
    for (qsizetype i = 0; i < tabs.tabs.size(); ++i) {
        const Tab &tab = tabs.tabs[i];
        const QString name = tab.caption.isEmpty() ? tab.className : tab.caption;
        const int module = tab.moduleId();
        try {
            if (module > 0 && !ZQAuthorMgr().Verify(module, TZQAuthorMgr::ViewRight)) {
                reopened.refused << name;
                continue;
            }
            if (TZQModuleItem *item = ZQModuleMgr().GetValue(module); item && !item->Loaded())
                item->Load();
            QWidget *form = ZQFormMgr().CreateForm(tab.className, nullptr, tab.params, fsMDIChild);
            ++reopened.opened;
            if (i == tabs.active && form)
                active = qobject_cast<QMdiSubWindow *>(form->parentWidget());
        } catch (const ZQException &error) {
            qCWarning(lcShell).noquote()
                << "tab" << tab.className << "not reopened:" << error.message();
            reopened.failed << name;
        } catch (const std::exception &error) {
            qCWarning(lcShell).noquote()
                << "tab" << tab.className << "not reopened:" << error.what();
            reopened.failed << name;
        }
    }
    if (active && ZQFormMgr().mdiArea())
        ZQFormMgr().mdiArea()->setActiveSubWindow(active);
    return reopened;
}

namespace {

QJsonArray readEntries(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    if (root.value(QStringLiteral("format")).toInt() != kFormat)
        return {}; // unreadable or of another format: nothing to bring back
    return root.value(QStringLiteral("entries")).toArray();
}

Result<> writeEntries(const QString &fileName, const QJsonArray &entries)
{
    if (!QDir().mkpath(QFileInfo(fileName).absolutePath()))
        return failure(
            QStringLiteral("无法创建文件夹“%1”").arg(QFileInfo(fileName).absolutePath()));
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return failure(QStringLiteral("无法写入“%1”：%2").arg(fileName, file.errorString()));
    const QJsonObject root{{QStringLiteral("format"), kFormat},
                           {QStringLiteral("entries"), entries}};
    file.write(QJsonDocument(root).toJson());
    if (!file.commit())
        return failure(QStringLiteral("无法写入“%1”：%2").arg(fileName, file.errorString()));
    return {};
}

} // namespace

Result<> OpenTabsMemory::remember(const Owner &owner, const Tabs &tabs)
{
    QJsonArray entries;
    for (const QJsonValue &entry : readEntries(m_fileName)) {
        if (!sameOwner(entry.toObject(), owner))
            entries.append(entry);
    }
    if (!tabs.tabs.isEmpty()) {
        QJsonArray stored;
        for (const Tab &tab : tabs.tabs)
            stored.append(tabToJson(tab));
        entries.append(QJsonObject{{QStringLiteral("account"), owner.account},
                                   {QStringLiteral("userId"), owner.userId},
                                   {QStringLiteral("userNumber"), owner.userNumber},
                                   {QStringLiteral("active"), tabs.active},
                                   {QStringLiteral("tabs"), stored}});
    }
    return writeEntries(m_fileName, entries);
}

OpenTabsMemory::Tabs OpenTabsMemory::takeBack(const Owner &owner)
{
    Tabs taken;
    QJsonArray kept;
    bool found = false;
    for (const QJsonValue &value : readEntries(m_fileName)) {
        const QJsonObject entry = value.toObject();
        if (found || !sameOwner(entry, owner)) {
            kept.append(value);
            continue;
        }
        found = true;
        for (const QJsonValue &tab : entry.value(QStringLiteral("tabs")).toArray())
            taken.tabs.append(tabFromJson(tab.toObject()));
        taken.active = entry.value(QStringLiteral("active")).toInt(-1);
    }
    if (found) {
        if (const Result<> written = writeEntries(m_fileName, kept); !written)
            qCWarning(lcShell).noquote() << "remembered tabs not removed:" << written.error();
    }
    return taken;
}

} // namespace Tarvo::Shell
