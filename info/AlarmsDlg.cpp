/*
 * Shows a copy of the alarm list it is handed in a six-column, read-only table and turns the two
 * buttons into AcknowledgeRequested signals. `m_alarms` is kept in row order, so a table row maps
 * straight back to its alarm's receiver and kind. Show rebuilds every row and selects again the
 * alarm that was selected before. UpdateButtons enables Acknowledge only for a selected alarm not
 * yet acknowledged, and Acknowledge all while any listed alarm is unacknowledged.
 */
#include "info/AlarmsDlg.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

namespace zr {

namespace {

const char* const kColumns[] = {"Receiver", "Alarm", "State", "Since", "Until", "Worst"};

QString TimeText(int64_t wallMs)
{
    // Zero or negative means the time is not set, so the column shows a dash instead of the epoch.
    if (wallMs <= 0)
        return "-";
    // Today's times alone; an older one with its date.
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(wallMs);
    // A time from an earlier day also shows its date, for example "2024-03-01 14:02:11" rather
    // than "14:02:11".
    return t.toString(t.date() == QDate::currentDate() ? "HH:mm:ss" : "yyyy-MM-dd HH:mm:ss");
}

} // namespace

CAlarmsDlg::CAlarmsDlg(QWidget* parent) : CToolWindow(parent, "alarmsDlg", "Alarms", DialogKeys::Close)
{
    // The column count comes from kColumns, so the header and the six-entry `cells` array in Show
    // must stay the same length.
    m_table = new QTableWidget(0, static_cast<int>(std::size(kColumns)), this);
    m_table->setObjectName("alarmsTable");
    QStringList headers;
    for (const char* c : kColumns)
        headers << c;
    m_table->setHorizontalHeaderLabels(headers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setAccessibleName("Alarms");
    m_acknowledge = new QPushButton("&Acknowledge", this);
    m_acknowledgeAll = new QPushButton("Acknowledge a&ll", this);
    auto* note = new QLabel("An alarm stays listed until acknowledged, even after it cleared.", this);
    note->setWordWrap(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(note, 1);
    buttons->addWidget(m_acknowledge);
    buttons->addWidget(m_acknowledgeAll);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_table, 1);
    layout->addLayout(buttons);
    resize(640, 300);
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &CAlarmsDlg::UpdateButtons);
    connect(m_acknowledge, &QPushButton::clicked, this, [this] {
        // The bounds check guards against a current row that no longer matches the stored list.
        const int row = m_table->currentRow();
        if (row >= 0 && static_cast<std::size_t>(row) < m_alarms.size())
            emit AcknowledgeRequested(m_alarms[static_cast<std::size_t>(row)].recNo, m_alarms[static_cast<std::size_t>(row)].kind);
    });
    connect(m_acknowledgeAll, &QPushButton::clicked, this, [this] { emit AcknowledgeRequested(-1, std::nullopt); });
    UpdateButtons();
}

QString CAlarmsDlg::StateText(const Alarm& a)
{
    // An inactive alarm is always worded "cleared, not acknowledged". In CAlarmWatch, an alarm
    // that is both cleared and acknowledged stops being listed.
    if (a.active)
        return a.acknowledged ? "active, acknowledged" : "active";
    return "cleared, not acknowledged";
}

void CAlarmsDlg::Show(const std::vector<Alarm>& alarms, const std::vector<std::string>& names)
{
    // The selection follows its alarm when the list changes around it.
    const int row = m_table->currentRow();
    // The selection is remembered by receiver and kind, not by row, because the new list can move
    // an alarm to another row.
    std::optional<std::pair<int, AlarmKind>> selected;
    if (row >= 0 && static_cast<std::size_t>(row) < m_alarms.size())
        selected = std::make_pair(m_alarms[static_cast<std::size_t>(row)].recNo, m_alarms[static_cast<std::size_t>(row)].kind);
    m_alarms = alarms;
    m_table->setRowCount(static_cast<int>(alarms.size()));
    for (std::size_t i = 0; i < alarms.size(); ++i) {
        const Alarm& a = alarms[i];
        // A negative recNo cast to size_t becomes huge and fails the names check, so the receiver
        // is then shown by number alone. The number shown is recNo plus one.
        const std::size_t n = static_cast<std::size_t>(a.recNo);
        QString receiver = QString::number(a.recNo + 1);
        if (n < names.size() && !names[n].empty())
            receiver += " \"" + QString::fromStdString(names[n]) + "\"";
        QString alarm = AlarmName(a.kind);
        // An alarm raised again while still listed shows its count, for example "low-rf (3
        // times)".
        if (a.raised > 1)
            alarm += QString(" (%1 times)").arg(a.raised);
        const QString cells[] = {receiver, alarm, StateText(a), TimeText(a.sinceMs), a.active ? QString("-") : TimeText(a.untilMs),
                                 QString::fromStdString(AlarmWorstText(a))};
        for (int c = 0; c < static_cast<int>(std::size(cells)); ++c)
            m_table->setItem(static_cast<int>(i), c, new QTableWidgetItem(cells[c]));
        // This reselects the row where the previously selected alarm now sits.
        if (selected && selected->first == a.recNo && selected->second == a.kind)
            m_table->selectRow(static_cast<int>(i));
    }
    m_table->resizeColumnsToContents();
    // The buttons are judged again against the new list, whether or not the selection changed.
    UpdateButtons();
}

void CAlarmsDlg::UpdateButtons()
{
    const int row = m_table->currentRow();
    const bool any = std::any_of(m_alarms.begin(), m_alarms.end(), [](const Alarm& a) { return !a.acknowledged; });
    m_acknowledgeAll->setEnabled(any);
    m_acknowledge->setEnabled(row >= 0 && static_cast<std::size_t>(row) < m_alarms.size() && !m_alarms[static_cast<std::size_t>(row)].acknowledged);
}

} // namespace zr
