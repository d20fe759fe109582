#pragma once
// A tool window that is one receiver list, polled while it is open (FBS
// Detail, ID View): the list fills the window, tall enough for its rows.
#include "ui/ReportList.h"
#include "ui/ToolRequests.h"
#include "ui/ToolWindow.h"

namespace zr {

class CListWindow : public CToolWindow {
    Q_OBJECT
protected:
    CListWindow(IToolRequests* host, QWidget* parent, const char* objectName, const QString& caption, DialogKeys keys)
        : CToolWindow(parent, objectName, caption, keys), m_host(host)
    {
    }
    // Lays `list` out as the whole window, `rows` high and `width` wide.
    void HoldList(CReportList* list, int rows, int width);

    IToolRequests* m_host;
};

} // namespace zr
