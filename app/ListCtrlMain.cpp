/*
 * Keeps the receiver table's cells in step with the receivers' state records and, when asked, with
 * a trailing column of receiver names. UpdateRow formats a record into its row only when it
 * differs from what that row last showed. ShowNames finds each row's receiver by reading the
 * number back from the row's first column, so names stay right whatever order the rows were added
 * in.
 */
#include "app/ListCtrlMain.h"

namespace zr {

CListCtrlMain::CListCtrlMain(QWidget* parent) : CReportList(parent, "receiverTable") {}

int CListCtrlMain::SetupColumns()
{
    QStringList headers;
    for (const char* h : kColumnHeaders)
        headers << QString::fromLatin1(h);
    SetColumns(headers);
    // Returns 0 when the headers produced exactly kColumnCount columns, and 1 otherwise.
    return columnCount() == kColumnCount ? 0 : 1;
}

void CListCtrlMain::UpdateRow(const StateRecord& record, int row, bool update)
{
    if (!update) {
        // When appending, the row argument is ignored and the new last index is used instead.
        row = rowCount();
        insertRow(row);
    }
    if (row < 0 || row >= rowCount())
        return;
    // Rows come only from here, so a row's entry is what it shows.
    if (m_shown.size() <= static_cast<std::size_t>(row))
        m_shown.resize(static_cast<std::size_t>(row) + 1);
    std::optional<StateRecord>& shown = m_shown[static_cast<std::size_t>(row)];
    // A rewrite with an equal record stops here, so the row is not formatted again; an appended
    // row never takes this early return.
    if (update && shown == record)
        return;
    shown = record;
    const RowTexts texts = FormatReceiverRow(record, row);
    for (int c = 0; c < kColumnCount; ++c)
        // The EQ and Status texts vary in width: those columns follow them.
        if (SetCellText(row, c, QString::fromStdString(texts[static_cast<std::size_t>(c)])) && (c == 7 || c == 8))
            resizeColumnToContents(c);
}

void CListCtrlMain::SetNamesShown(bool shown)
{
    if (shown == NamesShown())
        return;
    // Hiding only drops the last column, and its cells go with it; showing adds it back, and the
    // code below fills it.
    setColumnCount(shown ? kColumnCount + 1 : kColumnCount);
    if (!shown)
        return;
    auto* header = new QTableWidgetItem("Name");
    header->setTextAlignment(Qt::AlignCenter);
    setHorizontalHeaderItem(kColumnCount, header);
    ShowNames();
}

void CListCtrlMain::SetNames(const std::vector<std::string>& byReceiver)
{
    m_names = byReceiver;
    ShowNames();
}

void CListCtrlMain::ShowNames()
{
    if (!NamesShown())
        return;
    for (int row = 0; row < rowCount(); ++row) {
        const int recNo = ReceiverOfRow(row);
        // A row whose number can't be read, or that lies beyond the names given, shows an empty
        // name.
        const bool named = recNo >= 0 && static_cast<std::size_t>(recNo) < m_names.size();
        SetCellText(row, kColumnCount, named ? QString::fromStdString(m_names[static_cast<std::size_t>(recNo)]) : QString());
    }
    resizeColumnToContents(kColumnCount);
}

int CListCtrlMain::ReceiverOfRow(int row) const
{
    bool ok = false;
    const int no = CellText(row, 0).toInt(&ok);
    // Example: a first cell of "3" gives receiver 2; an empty or non-numeric cell fails toInt and
    // gives -1.
    return ok ? no - 1 : -1;
}

} // namespace zr
