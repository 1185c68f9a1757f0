#include "support/migrated_database.h"

#include <QCoroTask>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <exception>
#include <memory>

namespace velmora::test {

namespace {

// Opens the file (running the whole migration) and closes it again, so that nothing is left in a
// journal beside it. The error text, or empty when the file was made.
QCoro::Task<QString> makeFile(QString path)
{
    auto db = std::make_shared<AppDatabase>(DatabaseConnection::lazy([path] { return path; }));
    QString error;
    try {
        auto opened = db->customSelect(QStringLiteral("SELECT 1")).get();
        co_await opened;
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    auto closed = db->close();
    co_await closed;
    co_return error;
}

struct Template {
    QTemporaryDir dir;
    QString path;
    bool tried = false;
};

Template &theTemplate()
{
    static Template t;
    return t;
}

} // namespace

QString migratedDatabaseTemplate()
{
    Template &t = theTemplate();
    if (t.tried)
        return t.path;
    t.tried = true;
    if (!t.dir.isValid()) {
        qWarning() << "migrated database: no temporary folder:" << t.dir.errorString();
        return {};
    }
    const QString path = t.dir.filePath(QStringLiteral("migrated.db"));
    const QString error = QCoro::waitFor(makeFile(path));
    if (!error.isEmpty()) {
        qWarning() << "migrated database: the migration failed:" << error;
        return {};
    }
    // A journal left beside the file would hold part of the schema that a copy of the file alone
    // lacks.
    for (const char *suffix : {"-wal", "-journal"}) {
        if (QFile::exists(path + QLatin1String(suffix))) {
            qWarning() << "migrated database: a journal was left beside the file:" << suffix;
            return {};
        }
    }
    t.path = path;
    return t.path;
}

bool copyMigratedDatabase(const QString &path)
{
    const QString source = migratedDatabaseTemplate();
    if (source.isEmpty())
        return false;
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        qWarning() << "migrated database: cannot make the folder of" << path;
        return false;
    }
    if (QFile::exists(path) && !QFile::remove(path)) {
        qWarning() << "migrated database: cannot replace" << path;
        return false;
    }
    if (!QFile::copy(source, path)) {
        qWarning() << "migrated database: cannot copy to" << path;
        return false;
    }
    // QFile::copy keeps the template's permissions; the test writes to its copy.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return true;
}

} // namespace velmora::test
