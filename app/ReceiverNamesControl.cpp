// The main view's side of receiver names: read per adapter from the
// settings at every connect, shown in the table's optional column and in
// the live feed, given from the table's context menu.
#include <QInputDialog>
#include <QMenu>

#include "app/ListCtrlMain.h"
#include "app/MaintenanceView.h"
#include "link/ReceiverNames.h"
#include "platform/Settings.h"
#include "publish/LiveFeed.h"
#include "ui/MessageBox.h"

namespace zr {

namespace {
// The setting holds "1" when the names column is shown and "" when it is hidden; any other value
// reads as hidden.
constexpr char kNamesShownKey[] = "view.names";
} // namespace

void CZRQ6930_MaintenanceView::ShowNamesAsRemembered()
{
    m_table->SetNamesShown(ReadSetting(kNamesShownKey) == "1");
}

void CZRQ6930_MaintenanceView::RefreshNames()
{
    // Names are kept by port, so a receiver keeps its name whatever number it gets at the next
    // connect.
    const std::map<std::string, std::string> byPort = ReceiverNamesByPort();
    // Resetting to kMaxReceivers empty entries drops names of receivers that have gone; stale
    // receivers and out-of-range numbers keep "".
    m_names.assign(kMaxReceivers, std::string());
    for (const SessionReceiver& r : m_controller->Session().Receivers())
        if (r.recNo >= 0 && r.recNo < kMaxReceivers && !r.stale)
            if (const auto it = byPort.find(r.port); it != byPort.end())
                m_names[static_cast<std::size_t>(r.recNo)] = it->second;
    m_table->SetNames(m_names);
    // The live feed gets the whole map by port, not only the names of connected receivers.
    if (m_live)
        m_live->SetNames(byPort);
}

void CZRQ6930_MaintenanceView::ShowNames(bool shown)
{
    m_table->SetNamesShown(shown);
    // Hiding stores an empty string rather than "0".
    WriteSetting(kNamesShownKey, shown ? "1" : ""); // unwritable settings cost only the memory of it
}

bool CZRQ6930_MaintenanceView::NameReceiver(int recNo, const QString& name)
{
    std::string port;
    for (const SessionReceiver& r : m_controller->Session().Receivers())
        if (r.recNo == recNo && !r.stale && r.IsOpen())
            port = r.port;
    // The error is preset when no open, non-stale receiver has this number; it counts from one, so
    // recNo 2 gives "No receiver 3 is connected.". The warning starts empty and SetReceiverName
    // may fill it.
    std::string error = port.empty() ? "No receiver " + std::to_string(recNo + 1) + " is connected." : "", warning;
    // The name is trimmed first, so a name of only spaces is empty and removes the entry.
    if (port.empty() || !SetReceiverName(port, name.trimmed().toStdString(), error, warning)) {
        ShowMessage(this, QString::fromStdString(error));
        return false;
    }
    // The names are read back from the settings, so the table and the live feed show what was
    // actually stored.
    RefreshNames();
    if (!warning.empty())
        emit statusMessage(QString::fromStdString(warning));
    return true;
}

void CZRQ6930_MaintenanceView::AskReceiverName(int recNo)
{
    // The bounds check is needed because recNo may lie outside m_names.
    const std::string current = recNo >= 0 && static_cast<std::size_t>(recNo) < m_names.size() ? m_names[static_cast<std::size_t>(recNo)] : "";
    bool ok = false;
    const QString name = QInputDialog::getText(this, "Receiver Name", QString("Name of receiver %1 (empty: none):").arg(recNo + 1), QLineEdit::Normal,
                                               QString::fromStdString(current), &ok);
    if (ok)
        NameReceiver(recNo, name);
}

void CZRQ6930_MaintenanceView::ShowTableMenu(const QPoint& at)
{
    // A click below the last row gives row -1 and recNo -1, which disables "Name..." and with it
    // "Alarms armed".
    const int row = m_table->rowAt(at.y());
    const int recNo = row >= 0 ? m_table->ReceiverOfRow(row) : -1;
    QMenu menu(this);
    QAction* name = menu.addAction("&Name...");
    name->setEnabled(recNo >= 0 && m_controller->HasReceiver(recNo));
    // A transmitter switched off between songs must not page anyone.
    QAction* armed = menu.addAction("Alarms &armed");
    armed->setCheckable(true);
    // Arming needs the same receiver "Name..." needs and an alarm engine; without one the item
    // stays disabled and unchecked.
    armed->setEnabled(name->isEnabled() && m_controller->Alarms());
    armed->setChecked(m_controller->Alarms() && m_controller->Alarms()->Armed(recNo));
    // exec blocks until the menu closes and returns nullptr when it is dismissed, which matches
    // neither action.
    QAction* chosen = menu.exec(m_table->viewport()->mapToGlobal(at));
    if (chosen == name)
        AskReceiverName(recNo);
    else if (chosen == armed)
        ArmAlarms(recNo, armed->isChecked());
}

} // namespace zr
