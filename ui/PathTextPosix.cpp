#include "ui/FileDialog.h"

#include <QFile>

namespace zr {

// The system's own bytes, so that a name that is not UTF-8 still opens.
std::string NativePath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

QString PathText(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

} // namespace zr
