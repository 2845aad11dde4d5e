#pragma once

#include <QDialog>

namespace Tarvo::AccountMgr {

// A dialog that always runs modally to its end, also when it is merely shown.
//
// The form manager only calls show() on the windows it creates, and the login window reads the
// catalogue again as soon as CreateForm returns; so a plain show() here works like exec() and
// returns once the dialog is closed. exec() and open() behave as usual. A dialog that frees
// itself on close (the form manager asks for that) is freed only after show() has returned,
// since the caller still holds the pointer: with deleteLater(), on the next pass of the event
// loop.
class BlockingDialog : public QDialog
{
    Q_OBJECT

public:
    void setVisible(bool visible) override;

protected:
    explicit BlockingDialog(QWidget *parent);
};

} // namespace Tarvo::AccountMgr
