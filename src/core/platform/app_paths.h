#pragma once

#include <QString>

namespace velmora {

// The application documents folder (the database file, backups, reports) and the temporary folder.
// Tests point both at a temporary directory.
class AppPaths {
public:
    static QString documentsDir();
    static QString temporaryDir();
    static QString appDataDir();

    static void overrideDocumentsDir(const QString &path);
    static void overrideTemporaryDir(const QString &path);
    static void overrideAppDataDir(const QString &path);
    static void clearOverrides();
};

} // namespace velmora
