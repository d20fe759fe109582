/*
 * Lays a report list out as the window's only content, its minimum height taken from a row count.
 */
#include "info/ListWindow.h"

#include <QVBoxLayout>

namespace zr {

void CListWindow::HoldList(CReportList* list, int rows, int width)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list);
    list->setMinimumHeight(list->HeightForRows(rows));
    resize(width, 0);
}

} // namespace zr
