#pragma once
// The receiver table: one row per receiver in number order.
#include <optional>
#include <string>
#include <vector>

#include "link/ReceiverRow.h"
#include "ui/ReportList.h"

namespace zr {

class CListCtrlMain : public CReportList {
    Q_OBJECT
public:
    explicit CListCtrlMain(QWidget* parent = nullptr);
    // 0 success, 1 failure.
    int SetupColumns();
    // update true: rewrite the existing row; false: append a row.
    void UpdateRow(const StateRecord& record, int row, bool update);
    // The receiver number shown in a row's "No." column, minus 1; -1 when none.
    int ReceiverOfRow(int row) const;
    // An optional last column of the receivers' names (View > Names): the
    // table keeps its own columns without it.
    void SetNamesShown(bool shown);
    bool NamesShown() const { return columnCount() > kColumnCount; }
    // The names, by receiver number (0-based); shown when the column is.
    void SetNames(const std::vector<std::string>& byReceiver);

private:
    void ShowNames();

    // What each row shows: every poll reply rewrites its row, and one that
    // brings nothing new (most of them while recording) costs no formatting.
    std::vector<std::optional<StateRecord>> m_shown;
    std::vector<std::string> m_names;
};

} // namespace zr
