/*
 * Builds the Alerts dialog from a settings value, reads the edited fields back as a new settings
 * value, and keeps the dialog open on OK while the mailer's check rejects the mail settings. The
 * password field never shows the stored password; only a user edit marks it changed, so the caller
 * can tell an untouched empty field from a cleared one.
 */
#include "app/AlertSettingsDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/MessageBox.h"

namespace zr {

CAlertSettingsDlg::CAlertSettingsDlg(const AlertSettings& s, QWidget* parent) : QDialog(parent)
{
    setObjectName("alertSettingsDlg");
    setWindowTitle("Alerts");
    m_on = new QCheckBox("&Watch the receivers and raise alarms", this);
    m_on->setChecked(s.on);
    m_delay = new QSpinBox(this);
    m_delay->setRange(0, 3600);
    m_delay->setSuffix(" s");
    // The delay is shown in whole seconds, so 1500 ms shows as 1 s and comes back as 1000 ms; 0 to
    // 3600 s matches the 0 to 3600000 ms that Read accepts.
    m_delay->setValue(static_cast<int>(s.rules.delayMs / 1000));
    m_lowRf = new QSpinBox(this);
    m_lowRf->setRange(0, 99);
    m_lowRf->setSuffix(" dBuV");
    m_lowRf->setValue(s.rules.lowRfDbuv);
    auto* rules = new QFormLayout;
    rules->addRow("&Delay (a condition holds this long):", m_delay);
    rules->addRow("&Low RF (both antennas below):", m_lowRf);

    auto* mail = new QGroupBox("Mail", this);
    m_server = new QLineEdit(QString::fromStdString(s.mailServer), mail);
    m_server->setPlaceholderText("smtp://user@mail.example.com:587 or smtps://...");
    QString to;
    for (const std::string& address : s.mailTo)
        to += (to.isEmpty() ? "" : ", ") + QString::fromStdString(address);
    m_to = new QLineEdit(to, mail);
    m_to->setPlaceholderText("tech@example.com, second@example.com");
    m_from = new QLineEdit(QString::fromStdString(s.mailFrom), mail);
    m_from->setPlaceholderText("zrq6930@this-pc");
    m_password = new QLineEdit(mail);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText("kept in the system's keyring");
    m_every = new QSpinBox(mail);
    m_every->setRange(0, 1440);
    m_every->setSuffix(" min");
    // At its minimum 0 the box reads "no limit" instead of "0 min".
    m_every->setSpecialValueText("no limit");
    m_every->setValue(s.mailEveryMinutes);
    m_insecure = new QCheckBox("Do not verify the server's certificate", mail);
    m_insecure->setChecked(s.mailInsecure);
    auto* mailForm = new QFormLayout(mail);
    mailForm->addRow("&Server:", m_server);
    mailForm->addRow("&To:", m_to);
    mailForm->addRow("&From:", m_from);
    mailForm->addRow("&Password:", m_password);
    mailForm->addRow("One receiver's alarm at most &every:", m_every);
    mailForm->addRow(m_insecure);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_on);
    layout->addLayout(rules);
    layout->addWidget(mail);
    layout->addWidget(new QLabel("With alerts on, a receiver that stops answering is asked again until it answers.", this));
    layout->addWidget(buttons);
    connect(m_on, &QCheckBox::toggled, this, &CAlertSettingsDlg::UpdateEnabled);
    // textEdited fires only on user input, not on setText, so the flag means the user touched the
    // field.
    connect(m_password, &QLineEdit::textEdited, this, [this] { m_passwordEdited = true; });
    UpdateEnabled();
}

void CAlertSettingsDlg::UpdateEnabled()
{
    // With alerts off, every field but the check box is disabled; Settings still reads their
    // values back.
    for (QWidget* w : std::initializer_list<QWidget*>{m_delay, m_lowRf, m_server, m_to, m_from, m_password, m_every, m_insecure})
        w->setEnabled(m_on->isChecked());
}

AlertSettings CAlertSettingsDlg::Settings() const
{
    AlertSettings s;
    s.on = m_on->isChecked();
    s.rules.delayMs = static_cast<int64_t>(m_delay->value()) * 1000;
    s.rules.lowRfDbuv = m_lowRf->value();
    s.mailServer = m_server->text().trimmed().toStdString();
    // Pieces are trimmed and blank ones dropped, so "a@x, , b@y" gives two addresses.
    for (const QString& address : m_to->text().split(',', Qt::SkipEmptyParts))
        if (!address.trimmed().isEmpty())
            s.mailTo.push_back(address.trimmed().toStdString());
    s.mailFrom = m_from->text().trimmed().toStdString();
    s.mailEveryMinutes = m_every->value();
    s.mailInsecure = m_insecure->isChecked();
    return s;
}

void CAlertSettingsDlg::accept()
{
    AlertSettings s = Settings();
    // The mail check runs only when alerts are on and a server is named. A non-empty reason from
    // Check shows a message and returns without accepting, so the user can correct the entries.
    if (s.on && !s.mailServer.empty()) {
        AlertMailOptions mail = s.MailOptions();
        const std::string why = CAlertMailer::Check(mail);
        if (!why.empty()) {
            ShowMessage(this, QString::fromStdString("Mail: " + why));
            return;
        }
    }
    QDialog::accept();
}

} // namespace zr
