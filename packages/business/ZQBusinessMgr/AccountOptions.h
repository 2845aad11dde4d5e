#pragma once

#include <QList>
#include <QString>

#include <optional>

// The account set's options in T_SYS_ProFile (FCategory, FKey, FValue) as the account-options
// window shows them; their statements are the account set's own (AccountOptions in contracts).
namespace Tarvo::Business {

struct OptionKey
{
    QString category; // "IC", "General" or "SYSTEM"
    QString key;
    QString label; // what the windows call it
};

// Every option the windows know, category by category, in the order they are shown.
const QList<OptionKey> &accountOptionKeys();

// Whether values of `category` must be integers: the login reads every 'IC' option as one and
// refuses to continue on anything else.
bool isIntegerCategory(const QString &category);
// The integer `text` stands for, read as the login reads it (surrounding blanks ignored);
// nothing when it is no integer.
std::optional<int> integerOption(const QString &text);
// Whether the window may change options of `category` ('SYSTEM' belongs to the program).
bool isEditableCategory(const QString &category);

} // namespace Tarvo::Business
