#include "BaseForm.h"

#include <QCloseEvent>

TZQBaseForm::TZQBaseForm(QWidget *owner)
    : QWidget(owner)
{}

void TZQBaseForm::closeEvent(QCloseEvent *event)
{
    if (OnCloseQuery && !OnCloseQuery()) {
        event->ignore();
        return;
    }
    if (OnClose)
        OnClose();
    QWidget::closeEvent(event);
}
