#pragma once
// The Frequency Plan window's groups: one row per kind of equipment (name,
// equipment profile and tier, count, range), with Add and Remove. What it
// holds reads and writes as plan --group takes it, so the plan, the settings
// and the command line share one syntax and one parser.
#include <QString>
#include <QWidget>

class QPushButton;
class QTableWidget;

namespace zr {

class CPlanGroupsTable : public QWidget {
    Q_OBJECT
public:
    enum Column { kName, kEquipment, kCount, kRange, kColumns };

    explicit CPlanGroupsTable(QWidget* parent = nullptr);

    // "NAME:PROFILE:TIER:COUNT[:STARTMHZ-STOPMHZ]; ..." (no range: the band).
    QString Text() const;
    // Rows from that text; an item it cannot read at all is left out.
    void SetText(const QString& text);
    bool Empty() const;
    // A new row, named apart from the others, for the first profile.
    void AddGroup();
    void RemoveSelected();

    QTableWidget* Table() const { return m_table; }
    QPushButton* AddButton() const { return m_add; }
    QPushButton* RemoveButton() const { return m_remove; }

signals:
    void Changed();

private:
    void AppendRow(const QString& name, const QString& equipment, int count, const QString& range);

    QTableWidget* m_table;
    QPushButton* m_add;
    QPushButton* m_remove;
};

} // namespace zr
