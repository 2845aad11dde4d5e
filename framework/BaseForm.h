#pragma once

#include "framework_global.h"

#include <QWidget>

#include <functional>

// Asked before a window closes; false keeps it open.
using TCloseQueryEvent = std::function<bool()>;
// Told when a window closes.
using TCloseEvent = std::function<void()>;

// Base of the business windows that take part in the main window's close coordination. Each
// window may have a close-query handler (asked before it closes) and a close handler (told when
// it closes); the main window takes the handlers away and gives them back as its closing
// protocol requires, so they are plain replaceable members rather than virtual functions.
class TARVO_FRAMEWORK_EXPORT TZQBaseForm : public QWidget
{
    Q_OBJECT

public:
    explicit TZQBaseForm(QWidget *owner = nullptr);

    TCloseQueryEvent OnCloseQuery;
    TCloseEvent OnClose;

protected:
    void closeEvent(QCloseEvent *event) override;
};
