#pragma once

// A path as the standard library's file calls take it: the name in the file system's own encoding
// (wide on Windows), as Qt itself opens the file, so that a folder with Arabic letters in its name
// is the same folder to both.

#include <QFile>
#include <QString>

#include <filesystem>

namespace velmora {

inline std::filesystem::path nativePath(const QString &path)
{
#ifdef _WIN32
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

} // namespace velmora
