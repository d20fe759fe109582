/*
 * Keeps the groups in a four-column table that turns into one text and back. SetText parses each
 * ';'-separated item with ParseGroupAsked and refills the table through AppendRow. AppendRow
 * blocks the table's signals, so a rebuild emits Changed only once, at the end. Cell edits emit
 * Changed through itemChanged, and Add and Remove emit it themselves. The delegate gives Equipment
 * a combo of the built-in profiles and Count a bounded box, and Text reads the cells back with
 * their spaces stripped.
 */
#include "scan/PlanGroupsTable.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>
#include <set>

#include "coord/MixedPlan.h"
#include "coord/Profiles.h"
#include "units/FrequencyText.h"

namespace zr {

namespace {

// The equipment is picked from the profiles, the count from a bounded box;
// name and range are typed.
class CGroupCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Picks the editor by column: Equipment gets a combo of every built-in profile as NAME:TIER,
    // Count a spin box held to 1-1000, and Name and Range the default line edit.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (index.column() == CPlanGroupsTable::kEquipment) {
            auto* combo = new QComboBox(parent);
            for (const EquipmentProfile& p : BuiltInProfiles())
                combo->addItem(QString::fromStdString(p.name + ":" + p.tier));
            return combo;
        }
        if (index.column() == CPlanGroupsTable::kCount) {
            auto* spin = new QSpinBox(parent);
            spin->setRange(1, 1000);
            return spin;
        }
        return QStyledItemDelegate::createEditor(parent, option, index);
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // A combo opens on the cell's text. Text that matches no profile gives findText -1, which
        // max turns into the first profile instead of no selection.
        if (auto* combo = qobject_cast<QComboBox*>(editor))
            combo->setCurrentIndex(std::max(0, combo->findText(index.data().toString())));
        else
            QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        // A combo writes back its text, so the cell holds the NAME:TIER string that Text joins
        // into the group item.
        if (auto* combo = qobject_cast<QComboBox*>(editor))
            model->setData(index, combo->currentText());
        else
            QStyledItemDelegate::setModelData(editor, model, index);
    }
};

// The first built-in profile, used for a new group; front() needs BuiltInProfiles to be non-empty.
QString DefaultEquipment()
{
    const EquipmentProfile& p = BuiltInProfiles().front();
    return QString::fromStdString(p.name + ":" + p.tier);
}

} // namespace

CPlanGroupsTable::CPlanGroupsTable(QWidget* parent)
    : QWidget(parent), m_table(new QTableWidget(0, kColumns, this)), m_add(new QPushButton("Add group", this)), m_remove(new QPushButton("Remove group", this))
{
    m_table->setHorizontalHeaderLabels({"Name", "Equipment", "Count", "Range [MHz]"});
    m_table->horizontalHeaderItem(kRange)->setToolTip("STARTMHZ-STOPMHZ, e.g. 470-520; empty: the band");
    // Compact rows, every column in sight: the range takes what is left.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(kRange, QHeaderView::Stretch);
    // No column shrinks below the width of five digits, so Count stays readable under
    // ResizeToContents.
    m_table->horizontalHeader()->setMinimumSectionSize(fontMetrics().horizontalAdvance("00000"));
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    m_table->verticalHeader()->hide();
    // Wide enough for a typical row's texts, since the horizontal scroll bar is off and anything
    // wider would be cut.
    m_table->setMinimumWidth(fontMetrics().horizontalAdvance("Name  zrq6930:standard  Count  Range [MHz]  470-520") + 8);
    m_table->setItemDelegate(new CGroupCellDelegate(m_table));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setAccessibleName("Groups");
    m_table->setToolTip("Several kinds of equipment in one plan, each with its own count, range and rules;\n"
                        "Count and Equipment above apply without groups.");
    // Neither button may become the default, so Enter does not press them.
    m_add->setAutoDefault(false);
    m_remove->setAutoDefault(false);
    // Remove stays off until a row is selected; the selection handler below keeps it in step.
    m_remove->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_add);
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table, 1);
    layout->addLayout(buttons);
    connect(m_add, &QPushButton::clicked, this, &CPlanGroupsTable::AddGroup);
    connect(m_remove, &QPushButton::clicked, this, &CPlanGroupsTable::RemoveSelected);
    connect(m_table, &QTableWidget::itemSelectionChanged, this, [this] { m_remove->setEnabled(!m_table->selectedItems().isEmpty()); });
    connect(m_table, &QTableWidget::itemChanged, this, &CPlanGroupsTable::Changed);
}

QString CPlanGroupsTable::Text() const
{
    QStringList items;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        // A missing item reads as empty. Every space is removed, as SetText also does before
        // parsing, so "A 1" reads as "A1".
        const auto cell = [&](int column) { return m_table->item(row, column) ? m_table->item(row, column)->text().simplified().remove(' ') : QString(); };
        // Name, equipment and count are always written; the range only when typed. For example
        // name g1, equipment P:T, count 8 and range 470-520 give g1:P:T:8:470-520.
        QString item = cell(kName) + ":" + cell(kEquipment) + ":" + cell(kCount);
        if (!cell(kRange).isEmpty())
            item += ":" + cell(kRange);
        items << item;
    }
    return items.join("; ");
}

void CPlanGroupsTable::SetText(const QString& text)
{
    // Clearing first makes SetText replace the rows rather than add to them.
    m_table->setRowCount(0);
    for (const QString& item : text.simplified().remove(' ').split(';', Qt::SkipEmptyParts)) {
        GroupAsked asked;
        std::string why;
        // An item the parser rejects is dropped; the items around it still load.
        if (!ParseGroupAsked(item.toStdString(), asked, why))
            continue;
        // A zero stop means no range, so the cell stays empty and Text writes none back; otherwise
        // the kHz are shown as MHz joined by '-'.
        const QString range = asked.stopKhz ? QString::fromStdString(MhzText(asked.startKhz) + "-" + MhzText(asked.stopKhz)) : QString();
        AppendRow(QString::fromStdString(asked.name), QString::fromStdString(asked.profile), asked.count, range);
    }
    emit Changed();
}

bool CPlanGroupsTable::Empty() const
{
    return m_table->rowCount() == 0;
}

void CPlanGroupsTable::AddGroup()
{
    std::set<QString> taken;
    for (int row = 0; row < m_table->rowCount(); ++row)
        if (const QTableWidgetItem* name = m_table->item(row, kName))
            taken.insert(name->text());
    // Names count up from rows + 1 past any already taken: with group1 and group2 present the new
    // row is group3, or group4 if group3 exists.
    int n = m_table->rowCount() + 1;
    while (taken.count("group" + QString::number(n)))
        ++n;
    // A count of 8 and the band as defaults.
    AppendRow("group" + QString::number(n), DefaultEquipment(), 8, QString());
    m_table->setCurrentCell(m_table->rowCount() - 1, kName);
    emit Changed();
}

void CPlanGroupsTable::RemoveSelected()
{
    std::set<int> rows;
    // The set removes duplicates, since a selected row yields one item per column.
    for (const QTableWidgetItem* item : m_table->selectedItems())
        rows.insert(item->row());
    // Rows are removed from the highest down, so the indexes still to be removed stay valid:
    // removing row 1 first would shift row 3 to 2.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        m_table->removeRow(*it);
    emit Changed();
}

void CPlanGroupsTable::AppendRow(const QString& name, const QString& equipment, int count, const QString& range)
{
    // Without the blocker each setItem would fire itemChanged, so one row would emit Changed four
    // times; the callers emit it once.
    const QSignalBlocker quiet(m_table);
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    m_table->setItem(row, kName, new QTableWidgetItem(name));
    m_table->setItem(row, kEquipment, new QTableWidgetItem(equipment));
    auto* countItem = new QTableWidgetItem;
    // The count is stored as a number, not as text.
    countItem->setData(Qt::EditRole, count);
    m_table->setItem(row, kCount, countItem);
    m_table->setItem(row, kRange, new QTableWidgetItem(range));
}

} // namespace zr
