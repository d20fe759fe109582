#pragma once
// Settings > Alerts: whether the window watches the receivers, the delay and
// the low RF threshold, and the mail (server, addresses, how often; the
// password goes to the keyring). OK keeps them; the view applies them.
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QSpinBox>

#include "app/AlertSettings.h"

namespace zr {

class CAlertSettingsDlg : public QDialog {
    Q_OBJECT
public:
    CAlertSettingsDlg(const AlertSettings& settings, QWidget* parent);
    // What the dialog holds; the password as typed ("" untouched unless cleared).
    AlertSettings Settings() const;
    QString Password() const { return m_password->text(); }
    bool PasswordChanged() const { return m_passwordEdited; }

    QCheckBox* OnBox() const { return m_on; }
    QSpinBox* DelayBox() const { return m_delay; }
    QSpinBox* LowRfBox() const { return m_lowRf; }
    QLineEdit* ServerBox() const { return m_server; }
    QLineEdit* ToBox() const { return m_to; }

    void accept() override;

private:
    void UpdateEnabled();

    QCheckBox* m_on;
    QSpinBox* m_delay;
    QSpinBox* m_lowRf;
    QLineEdit* m_server;
    QLineEdit* m_to;
    QLineEdit* m_from;
    QLineEdit* m_password;
    QSpinBox* m_every;
    QCheckBox* m_insecure;
    bool m_passwordEdited = false;
};

} // namespace zr
