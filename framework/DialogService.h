#pragma once

#include "framework_global.h"

#include <QString>

#include <memory>

class QWidget;

namespace Tarvo {

// Where the framework's message boxes go. The default shows QMessageBox; tests install their
// own to read the boxes and answer them without a modal loop.
class TARVO_FRAMEWORK_EXPORT DialogService
{
public:
    enum class Kind { Hint, Query, Error };

    virtual ~DialogService() = default;

    // Shows a box and returns true for "yes" (Query) or after it was acknowledged.
    virtual bool show(Kind kind, const QString &message, const QString &caption, int flags) = 0;

    static DialogService &instance();
    // Installs `service` and returns the one it replaces (null for the built-in one).
    static std::unique_ptr<DialogService> install(std::unique_ptr<DialogService> service);
};

// The built-in service: QMessageBox over the active window, never under the busy cursor.
class TARVO_FRAMEWORK_EXPORT MessageBoxDialogService final : public DialogService
{
public:
    bool show(Kind kind, const QString &message, const QString &caption, int flags) override;
};

} // namespace Tarvo
