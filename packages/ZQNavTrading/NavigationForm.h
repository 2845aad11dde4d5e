#pragma once

#include <QWidget>

class QListWidget;
class QListWidgetItem;

// The navigation tab: the modules of the suite that have a window, each opened as a tab with a
// double-click or Enter. The modules come from the module catalogue (their "Caption" value
// names them; "BL" is their window class).
class TZQNavigationFrom : public QWidget
{
    Q_OBJECT

public:
    explicit TZQNavigationFrom(QWidget *owner = nullptr);

    QListWidget *moduleList() const { return m_modules; }

private:
    void openModule(QListWidgetItem *item);

    QListWidget *m_modules;
};
