/*
 * Routes every file and folder prompt through one replaceable handler. When g_handler is set, it
 * gets the starting folder or suggested path and the filter, and its answer is taken as the
 * choice. Otherwise the matching QFileDialog call asks the user. SaveImageAs builds on the save
 * prompt to write a PNG.
 */
#include "ui/FileDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QRegularExpression>

#include "ui/MessageBox.h"

namespace zr {

namespace {
// Empty until SetFileDialogHandler is called, and an empty std::function sends all three getters
// on to QFileDialog.
FileDialogHandler g_handler;
}

void SetFileDialogHandler(FileDialogHandler handler)
{
    // Passing an empty handler brings back the real dialogs.
    g_handler = std::move(handler);
}

QString GetOpenFileName(QWidget* parent, const QString& folder, const QString& filter)
{
    if (g_handler)
        return g_handler(folder, filter);
    return QFileDialog::getOpenFileName(parent, QString(), folder, filter, nullptr, QFileDialog::ReadOnly);
}

QString GetSaveFileName(QWidget* parent, const QString& suggested, const QString& filter)
{
    if (g_handler)
        return g_handler(suggested, filter);
    return QFileDialog::getSaveFileName(parent, QString(), suggested, filter);
}

QString GetExistingFolder(QWidget* parent, const QString& folder)
{
    // The fixed filter "Folder" is how a handler tells a folder prompt from a file prompt.
    if (g_handler)
        return g_handler(folder, "Folder");
    return QFileDialog::getExistingDirectory(parent, QString(), folder);
}

void SaveImageAs(QWidget* parent, const QImage& image, const QString& suggestedName)
{
    // A window's caption as a file name: "Walk Test > RECEIVER 3" gives Walk_Test_RECEIVER_3.png.
    QString name = suggestedName;
    name.replace(QRegularExpression("[^A-Za-z0-9.()-]+"), "_");
    QString path = GetSaveFileName(parent, QDir::home().filePath(name + ".png"), "PNG image (*.png)");
    if (path.isEmpty())
        return;
    // The suffix test ignores case, so "Shot.PNG" is kept as chosen and "Shot" becomes "Shot.png".
    if (!path.endsWith(".png", Qt::CaseInsensitive))
        path += ".png";
    if (!image.save(path, "PNG"))
        ShowMessage(parent, "Cannot save the image.\n" + path);
}

} // namespace zr
