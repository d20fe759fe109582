#pragma once
// "Alarms": every alarm active or not yet acknowledged, with its receiver,
// name, state in words, since, until and worst value; Acknowledge (the
// selected) and Acknowledge all. It shows what the view hands it and asks
// the view to acknowledge; it holds no receiver.
#include <QPushButton>
#include <QTableWidget>
#include <functional>
#include <optional>
#include <vector>

#include "link/AlarmWatch.h"
#include "ui/ToolWindow.h"

namespace zr {

class CAlarmsDlg : public CToolWindow {
    Q_OBJECT
public:
    explicit CAlarmsDlg(QWidget* parent);
    // The alarms listed now; `names` by receiver number.
    void Show(const std::vector<Alarm>& alarms, const std::vector<std::string>& names);
    QTableWidget* Table() const { return m_table; }
    QPushButton* AcknowledgeButton() const { return m_acknowledge; }
    QPushButton* AcknowledgeAllButton() const { return m_acknowledgeAll; }
    // The state as the window words it: "active", "active, acknowledged",
    // "cleared, not acknowledged".
    static QString StateText(const Alarm& alarm);

signals:
    // recNo -1 and no kind: every alarm.
    void AcknowledgeRequested(int recNo, std::optional<AlarmKind> kind);

private:
    void UpdateButtons();

    QTableWidget* m_table;
    QPushButton* m_acknowledge;
    QPushButton* m_acknowledgeAll;
    std::vector<Alarm> m_alarms; // by row
};

} // namespace zr
