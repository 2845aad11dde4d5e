#include "BlockingDialog.h"

#include <QPointer>

namespace Tarvo::AccountMgr {

BlockingDialog::BlockingDialog(QWidget *parent)
    : QDialog(parent)
{}

void BlockingDialog::setVisible(bool visible)
{
    // exec() and open() mark the dialog modal before they show it; only a plain show() is
    // turned into a modal run here.
    if (!visible || isVisible() || testAttribute(Qt::WA_ShowModal)) {
        QDialog::setVisible(visible);
        return;
    }
    // exec() would delete the dialog right here, under the feet of show()'s caller.
    const bool deleteOnClose = testAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_DeleteOnClose, false);
    const QPointer<BlockingDialog> self(this);
    exec();
    if (self && deleteOnClose)
        deleteLater();
}

} // namespace Tarvo::AccountMgr
