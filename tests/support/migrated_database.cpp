#include "support/migrated_database.h"

#include "support/test_environment.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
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

// Makes the whole file at the path: the error text, or empty when it was made.
QString makeWholeFile(const QString &path)
{
    const QString error = QCoro::waitFor(makeFile(path));
    if (!error.isEmpty())
        return QStringLiteral("the migration failed: ") + error;
    // A journal left beside the file would hold part of the schema that a copy of the file alone
    // lacks.
    for (const char *suffix : {"-wal", "-journal"}) {
        if (QFile::exists(path + QLatin1String(suffix)))
            return QStringLiteral("a journal was left beside the file: ") + QLatin1String(suffix);
    }
    return {};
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
    const QString named = qEnvironmentVariable("VELMORA_TEST_MIGRATED_DATABASE");
    if (!named.isEmpty()) {
        // Made by the test that runs first under ctest; missing only when that test failed.
        if (!QFileInfo(named).isFile()) {
            qWarning() << "migrated database: VELMORA_TEST_MIGRATED_DATABASE names no file:" << named;
            return {};
        }
        t.path = named;
        return t.path;
    }
    if (!t.dir.isValid()) {
        qWarning() << "migrated database: no temporary folder:" << t.dir.errorString();
        return {};
    }
    const QString path = t.dir.filePath(QStringLiteral("migrated.db"));
    const QString error = makeWholeFile(path);
    if (!error.isEmpty()) {
        qWarning() << "migrated database:" << error;
        return {};
    }
    t.path = path;
    return t.path;
}

int makeMigratedDatabaseMain(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s --make-migrated-database <path>\n", argv[0]);
        return 2;
    }
    int appArgc = 1;
    QCoreApplication app(appArgc, argv);
    // The migration may read the preferences or write beside the program's files: here those are a
    // temporary folder's, as in every test.
    TestEnvironment env;
    const QFileInfo target(QString::fromLocal8Bit(argv[2]));
    if (!QDir().mkpath(target.absolutePath())) {
        std::fprintf(stderr, "migrated database: cannot make the folder of %s\n", argv[2]);
        return 1;
    }
    // Made under another name beside its place and then renamed over it: a test of an earlier run
    // still copying the old file reads it whole, and no run ever finds half a file.
    QTemporaryDir making(target.absolutePath() + QStringLiteral("/making-XXXXXX"));
    if (!making.isValid()) {
        std::fprintf(stderr, "migrated database: no temporary folder beside %s: %s\n", argv[2],
                     qPrintable(making.errorString()));
        return 1;
    }
    const QString made = making.filePath(QStringLiteral("migrated.db"));
    const QString error = makeWholeFile(made);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "migrated database: %s\n", qPrintable(error));
        return 1;
    }
    if (std::rename(QFile::encodeName(made).constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        std::perror("migrated database: cannot put the made file in its place");
        return 1;
    }
    return 0;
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
