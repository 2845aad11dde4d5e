#include "ufrmSYS_AccountOption.h"

#include "FormWindow.h"

#include "AccountSetOptions.h"

#include "Accessibility.h"
#include "DBAccess.h"
#include "DataSet.h"
#include "Dialogs.h"
#include "Global.h"
#include "ZQException.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using Tarvo::DataSet;
using Tarvo::ZQException;

using namespace Tarvo::Business;

namespace {

QPushButton *makeButton(const char *name, const QString &text, const QString &accessibleName)
{
    auto button = new QPushButton(text);
    button->setObjectName(QLatin1String(name));
    button->setAccessibleName(accessibleName);
    button->setAutoDefault(false);
    return button;
}

QString pageTitle(const QString &category)
{
    if (category == Tarvo::Sql::Options::IC)
        return QStringLiteral("业务选项");
    if (category == Tarvo::Sql::Options::General)
        return QStringLiteral("公司信息");
    return QStringLiteral("系统信息");
}

} // namespace

TfrmSYS_AccountOption::TfrmSYS_AccountOption(QWidget *owner)
    : TZQBaseForm(owner)
{
    setObjectName(QStringLiteral("TfrmSYS_AccountOption"));
    setWindowTitle(QStringLiteral("账套选项"));
    m_canSave = Global().GetUser().IsAdmin;

    m_pages = new QTabWidget;
    m_pages->setObjectName(QStringLiteral("pcOptions"));
    m_pages->setAccessibleName(QStringLiteral("账套选项分类"));
    m_pages->addTab(createPage(QStringLiteral("IC"), 2), pageTitle(QStringLiteral("IC")));
    m_pages->addTab(createPage(QStringLiteral("General"), 1), pageTitle(QStringLiteral("General")));
    m_pages->addTab(createPage(QStringLiteral("SYSTEM"), 1), pageTitle(QStringLiteral("SYSTEM")));

    m_note = new QLabel(QStringLiteral("只有系统管理员可以修改账套选项，您只能查看。"));
    m_note->setObjectName(QStringLiteral("lblNote"));
    m_note->setVisible(!m_canSave);

    m_save = makeButton("btnSave", QStringLiteral("保存(&S)"), QStringLiteral("保存"));
    m_save->setEnabled(m_canSave);
    m_reload = makeButton("btnReload", QStringLiteral("重新读取(&R)"), QStringLiteral("重新读取"));
    m_close = makeButton("btnClose", QStringLiteral("关闭(&C)"), QStringLiteral("关闭"));

    auto buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_save);
    buttons->addWidget(m_reload);
    buttons->addWidget(m_close);
    auto layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addWidget(m_note);
    layout->addLayout(buttons);

    connect(m_save, &QPushButton::clicked, this, &TfrmSYS_AccountOption::btnSaveClick);
    connect(m_reload, &QPushButton::clicked, this, [this] {
        if (!hasUnsavedChanges()
            || DlgQuery(QStringLiteral("放弃尚未保存的修改，重新读取账套选项吗？")))
            reload();
    });
    connect(m_close, &QPushButton::clicked, this, [this] { closeFormWindow(this); });
    OnCloseQuery = [this] {
        return !hasUnsavedChanges()
               || DlgQuery(QStringLiteral("账套选项有修改尚未保存，确定要关闭吗？"));
    };

    Tarvo::describeComponents(this);
    reload();
}

QWidget *TfrmSYS_AccountOption::createPage(const QString &category, int columns)
{
    auto page = new QWidget;
    page->setObjectName(QStringLiteral("ts") + category);
    auto grid = new QGridLayout(page);
    int index = 0;
    for (const OptionKey &option : accountOptionKeys()) {
        if (option.category != category)
            continue;
        auto edit = new QLineEdit;
        edit->setObjectName(QStringLiteral("edt%1_%2").arg(option.category, option.key));
        edit->setReadOnly(!m_canSave || !isEditableCategory(category));
        edit->setMinimumWidth(isIntegerCategory(category) ? 90 : 320);
        auto label = new QLabel(option.label + QStringLiteral("："));
        label->setObjectName(QStringLiteral("lbl%1_%2").arg(option.category, option.key));
        label->setBuddy(edit); // names the edit to assistive tools
        const int row = index / columns;
        const int column = (index % columns) * 2;
        grid->addWidget(label, row, column);
        grid->addWidget(edit, row, column + 1);
        Field field;
        field.option = option;
        field.edit = edit;
        m_fields.append(field);
        ++index;
    }
    grid->setRowStretch(grid->rowCount(), 1);
    grid->setColumnStretch(grid->columnCount() - 1, 1);
    return page;
}

bool TfrmSYS_AccountOption::reload()
{
    const auto access = Global().GetDBAccess();
    DataSet rows;
    try {
        if (!access || !access->GetConnected())
            throw ZQException(QStringLiteral("数据库未连接。"));
        access->OpenDataSet(rows, Tarvo::Sql::Options::optionsQuery());
    } catch (const ZQException &error) {
        m_loaded = false;
        DlgError(QStringLiteral("无法读取账套选项：%1").arg(error.message()));
        return false;
    }
    m_loaded = true;
    const int category = rows.columnIndex(QStringLiteral("FCategory"));
    const int key = rows.columnIndex(QStringLiteral("FKey"));
    const int value = rows.columnIndex(QStringLiteral("FValue"));
    for (Field &field : m_fields) {
        field.stored = false;
        field.storedNull = false;
        field.storedValue.clear();
        // The first row of a key counts, as for the login.
        for (int row = 0; row < rows.rowCount(); ++row) {
            if (rows.value(row, category).toString() == field.option.category
                && rows.value(row, key).toString() == field.option.key) {
                const QVariant stored = rows.value(row, value);
                field.stored = true;
                field.storedNull = stored.isNull();
                field.storedValue = stored.toString(); // NULL shows as empty
                break;
            }
        }
        field.edit->setText(field.storedValue);
        field.edit->setPlaceholderText(field.stored ? QString() : QStringLiteral("（未设置）"));
    }
    return true;
}

QStringList TfrmSYS_AccountOption::changes(const Field **invalid) const
{
    *invalid = nullptr;
    QStringList statements;
    for (const Field &field : m_fields) {
        if (!isEditableCategory(field.option.category))
            continue;
        QString text = field.edit->text();
        // An empty field of an option that is missing or NULL stays so (the login reads NULL
        // as 0).
        if (text.isEmpty() && (!field.stored || field.storedNull))
            continue;
        if (isIntegerCategory(field.option.category)) {
            const std::optional<int> number = integerOption(text);
            if (!number) {
                *invalid = &field;
                return {};
            }
            text = QString::number(*number);
        }
        if (field.stored && text == field.storedValue)
            continue;
        statements << (field.stored ? Tarvo::Sql::Options::updateOptionStatement(field.option.category, field.option.key, text)
                                    : Tarvo::Sql::Options::insertOptionStatement(field.option.category, field.option.key, text));
    }
    return statements;
}

bool TfrmSYS_AccountOption::hasUnsavedChanges() const
{
    const Field *invalid = nullptr;
    return !changes(&invalid).isEmpty() || invalid;
}

void TfrmSYS_AccountOption::btnSaveClick()
{
    if (!m_canSave) {
        DlgError(QStringLiteral("只有系统管理员可以修改账套选项。"));
        return;
    }

    // Without the stored rows every option would look missing and be inserted a second time.
    if (!m_loaded) {
        DlgError(QStringLiteral("账套选项没有读取成功，无法保存。请先重新读取。"));
        return;
    }
    const Field *invalid = nullptr;
    const QStringList statements = changes(&invalid);
    if (invalid) {
        m_pages->setCurrentWidget(invalid->edit->parentWidget());
        invalid->edit->setFocus();
        invalid->edit->selectAll();
        DlgHint(QStringLiteral("“%1”必须是整数，请改正后再保存。").arg(invalid->option.label));
        return;
    }
    if (statements.isEmpty()) {
        DlgHint(QStringLiteral("没有需要保存的修改。"));
        return;
    }

    const auto access = Global().GetDBAccess();
    if (!access || !access->GetConnected()) {
        DlgError(QStringLiteral("数据库未连接，无法保存账套选项。"));
        return;
    }
    if (const auto saved = access->ExecuteInTransaction(statements); !saved) {
        DlgError(QStringLiteral("账套选项保存失败，没有任何修改被保存：%1").arg(saved.error()));
        return;
    }
    reload();
    DlgHint(QStringLiteral("账套选项已保存，重新登录后生效。"));
}
