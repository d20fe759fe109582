#include "ui/FileDialog.h"

namespace zr {

// Paths are UTF-8 inside the tool here, whatever the ANSI code page.
std::string NativePath(const QString& path)
{
    return path.toStdString();
}

QString PathText(const std::string& path)
{
    return QString::fromStdString(path);
}

} // namespace zr
