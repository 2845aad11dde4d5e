#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// "修改密码": the signed-in user changes their own password. OK checks the old password against
// the stored one, the new one against its repetition, and writes the new encoded password; on
// any refusal a box says why and the window stays open with everything typed still in place.
// An empty new password is allowed after a confirmation, since the login accepts one.
class TZQUserPassFrom final : public QDialog
{
    Q_OBJECT

public:
    explicit TZQUserPassFrom(QWidget *owner = nullptr);

private:
    void btnOKClick();
    // Puts the focus on `edit` with its text selected, so that retyping replaces it.
    static void refocus(QLineEdit *edit);

    QLabel *m_user = nullptr;
    QLineEdit *m_oldPassword = nullptr;
    QLineEdit *m_newPassword = nullptr;
    QLineEdit *m_confirmPassword = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};
