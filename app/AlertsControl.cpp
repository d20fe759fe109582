// The main view's alerts: the settings, the alarms the controller raises and
// where they go (the Alarms window, a notice, the task bar, the event log,
// the live view, mail), acknowledging and arming them, and the lost
// receivers asked again while alerts are on.
#include <QApplication>
#include <QMessageBox>

#include "app/AlertSettingsDlg.h"
#include "app/MaintenanceView.h"
#include "app/PasswordStore.h"
#include "info/AlarmsDlg.h"
#include "publish/AlertMailer.h"
#include "publish/LiveFeed.h"
#include "ui/MessageBox.h"

namespace zr {

namespace {
// The notice names at most this many raises; the Alarms window has them all.
constexpr std::size_t kNoticeLines = 6;
} // namespace

void CZRQ6930_MaintenanceView::ShowAlertSettings()
{
    CAlertSettingsDlg dialog(m_alertSettings, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const AlertSettings settings = dialog.Settings();
    // A failed write is only reported; the settings still take effect for this run.
    if (!settings.Write())
        emit statusMessage("Alerts: the settings could not be kept for the next start");
    if (dialog.PasswordChanged()) {
        // The mail starts again once the keyring holds the new password.
        WriteKeyringPassword(QString::fromStdString(AlertSettings::PasswordKey(settings.mailServer)), dialog.Password(), this, [this](const QString& error) {
            if (!error.isEmpty())
                emit statusMessage("Alerts: the mail password could not be kept in the keyring: " + error);
            StartAlertMail();
        });
    }
    ApplyAlertSettings(settings);
}

void CZRQ6930_MaintenanceView::ApplyAlertSettings(const AlertSettings& settings)
{
    m_alertSettings = settings;
    // Only receivers that are present and armed go to the live feed; with alerts off the list
    // stays empty.
    std::vector<int> armed;
    if (settings.on) {
        m_controller->StartAlerts(settings.rules);
        for (int n = 0; n < kMaxReceivers; ++n)
            if (m_controller->HasReceiver(n) && m_controller->Alarms()->Armed(n))
                armed.push_back(n);
    } else {
        m_controller->StopAlerts();
    }
    if (m_live && settings.on)
        m_live->AlertsStarted(settings.rules, armed);
    else if (m_live)
        m_live->AlertsStopped();
    UpdateRecovery();
    StartAlertMail();
    // An empty change list refreshes the Alarms window and the counts without logging, mailing or
    // a notice.
    AlarmsChanged({});
}

void CZRQ6930_MaintenanceView::StartAlertMail()
{
    // Any running mailer is stopped and dropped first, so each call that gets past the checks
    // builds a fresh one from the current settings.
    if (m_mailer)
        m_mailer->Stop(1000);
    m_mailer.reset();
    if (!m_alertSettings.on || m_alertSettings.mailServer.empty())
        return;
    const AlertSettings settings = m_alertSettings;
    ReadKeyringPassword(QString::fromStdString(AlertSettings::PasswordKey(settings.mailServer)), this, [this, settings](const QString& password, const QString& error) {
        // Besides a changed server or alerts turned off, an existing mailer means another call has
        // already started one.
        if (m_alertSettings.mailServer != settings.mailServer || !m_alertSettings.on || m_mailer)
            return; // changed meanwhile: the later call mails
        if (!error.isEmpty())
            emit statusMessage("Alerts: the mail password could not be read from the keyring (" + error + "); mailing without it");
        AlertMailOptions options = settings.MailOptions();
        options.password = password.toStdString();
        std::string why;
        // The mailer's words come from its own thread: shown on this one.
        m_mailer = CAlertMailer::Start(options, [this](const std::string& line) {
            // PostTask moves each line onto the UI thread. It reaches the event log only while
            // recording, because m_recordingEvents exists only between StartRecording and
            // StopBackgroundLog.
            m_uiQueue->PostTask([this, line] {
                if (m_recordingEvents)
                    m_recordingEvents->Add(line);
                emit statusMessage(QString::fromStdString(line));
            });
        }, why);
        // A null mailer comes with why set; alerts stay on without mail.
        if (!m_mailer)
            emit statusMessage(QString::fromStdString("Alert mail: " + why));
    });
}

void CZRQ6930_MaintenanceView::ShowAlarms()
{
    AlarmsChanged({}); // the list as it stands
    m_alarmsDlg->show();
    m_alarmsDlg->raise();
}

void CZRQ6930_MaintenanceView::AcknowledgeAlarms(int recNo, std::optional<AlarmKind> kind)
{
    m_controller->AcknowledgeAlarms(recNo, kind);
}

void CZRQ6930_MaintenanceView::AcknowledgeFromAfar(const std::string& topic, const std::string& payload)
{
    AlarmAcknowledgement ack;
    // A topic or payload that does not parse is ignored.
    if (ParseAcknowledgement(topic, payload, ack))
        AcknowledgeAlarms(ack.recNo, ack.kind);
}

void CZRQ6930_MaintenanceView::ArmAlarms(int recNo, bool armed)
{
    m_controller->ArmAlarms(recNo, armed);
    // Only this receiver's listed alarms are sent to the live feed again.
    if (m_live && m_controller->Alarms())
        m_live->Alarms(recNo, m_controller->Alarms()->ListedOf(recNo));
}

void CZRQ6930_MaintenanceView::AlarmsChanged(const std::vector<AlarmChange>& changes)
{
    const CAlarmWatch* watch = m_controller->Alarms();
    std::vector<int> touched;
    for (const AlarmChange& c : changes) {
        if (m_recordingEvents)
            m_recordingEvents->Add(AlarmChangeText(c));
        if (m_mailer)
            m_mailer->Put(c);
        // Each receiver goes to the live feed once however many changes it had: changes for
        // receivers 2, 2 and 5 give touched {2, 5}.
        if (std::find(touched.begin(), touched.end(), c.alarm.recNo) == touched.end())
            touched.push_back(c.alarm.recNo);
    }
    // Without a watch, the list is empty and the active count is 0.
    const std::vector<Alarm> listed = watch ? watch->Listed() : std::vector<Alarm>();
    if (m_live && watch)
        for (int n : touched)
            m_live->Alarms(n, watch->ListedOf(n));
    m_alarmsDlg->Show(listed, m_names);
    emit alarmCountChanged(watch ? watch->ActiveCount() : 0, static_cast<int>(listed.size()));
    NoticeRaises(changes);
}

void CZRQ6930_MaintenanceView::NoticeRaises(const std::vector<AlarmChange>& changes)
{
    QStringList raised;
    for (const AlarmChange& c : changes)
        if (c.state == AlarmState::Raised)
            raised << QString::fromStdString(AlarmChangeText(c));
    if (raised.isEmpty())
        return;
    if (!m_alarmNotice) {
        // One notice is made on first need and then reused; it is modeless so the main window
        // stays usable.
        m_alarmNotice = new QMessageBox(QMessageBox::Warning, "Alarm", QString(), QMessageBox::Close, this);
        m_alarmNotice->setObjectName("alarmNotice");
        m_alarmNotice->setModal(false);
        QPushButton* show = m_alarmNotice->addButton("Show &Alarms", QMessageBox::ActionRole);
        connect(show, &QPushButton::clicked, this, &CZRQ6930_MaintenanceView::ShowAlarms);
    }
    // The latest raises first; the window lists the rest.
    QStringList lines = m_alarmNotice->isVisible() ? m_alarmNotice->text().split('\n') : QStringList();
    lines = raised + lines;
    if (static_cast<std::size_t>(lines.size()) > kNoticeLines)
        lines = lines.mid(0, static_cast<int>(kNoticeLines));
    m_alarmNotice->setText(lines.join('\n'));
    m_alarmNotice->show();
    if (!window()->isActiveWindow())
        QApplication::alert(window()); // the task bar entry flashes
}

void CZRQ6930_MaintenanceView::UpdateRecovery()
{
    // Recovery is wanted while recording, or with alerts on while connected or while waiting for a
    // lost receiver to return.
    const bool wanted = m_recording || (m_alertSettings.on && (m_nConnectState == kConnected || m_awaitingReturn));
    m_controller->AcceptRetuned(m_alertSettings.on && !m_recording);
    // Returning when the state already matches keeps repeated calls from restarting recovery.
    if (wanted == m_controller->Recovering())
        return;
    if (!wanted) {
        m_controller->StopRecovery(); // a receiver still away stays "Comm Error"
        return;
    }
    // Each recovery message goes to the status bar, and to the event log while recording.
    m_controller->StartRecovery([this](const std::string& line) {
        if (m_recordingEvents)
            m_recordingEvents->Add(line);
        emit statusMessage(QString::fromStdString(line));
    });
}

void CZRQ6930_MaintenanceView::ReceiverBack(SessionReceiver& r)
{
    (void)r;
    // A receiver coming back changes the window only while it is waiting for a return.
    if (!m_awaitingReturn)
        return;
    // The first to come back makes the window connected again.
    m_awaitingReturn = false;
    m_nConnectState = kConnected;
    m_connectButton->setText("Disconnect");
    m_connectButton->setEnabled(true);
    SetConnectionLabel(true);
    UpdateToolButtons();
}

} // namespace zr
