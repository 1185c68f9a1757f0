/*
 * Runs trials in which the database is read from outside while the child program sells and pulls
 * contacts. The trial starts this executable a second time as a reader, which opens the database
 * again and again until a stop file appears, then writes its figures and errors to a log.
 * Meanwhile the sales and then the pulls run, some of them killed part-way. The stop file and the
 * log are all that the two processes exchange. The reader has to be stopped before the check,
 * because stopping it is what collects its errors; the check then also compares the stored
 * contacts with the server's.
 */
#include "trial_reader.h"

#include "core/db/sqlite_file_locks.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <sqlite3.h>

#include <map>
#include <optional>
#include <random>

namespace velmora::trials {

namespace {

// Both names are used by the trial and by the reader process, each joining them to the trial's
// folder, so the two sides must keep the same names.
const char *const kStopFile = "reader.stop";
const char *const kReaderLog = "reader.log";
// The reader looks for the stop file only between visits, so this has to leave room for a visit
// under way, with its busy waits, to finish.
constexpr int kReaderStopLimitMs = 20'000;

QString databaseOf(const QString &folder)
{
    return folder + QLatin1Char('/') + QLatin1String(kDatabaseFile);
}

// ---- the outside reader ----

struct ReaderFigures {
    // Counts visits whose open succeeded; a failed open shows up only under busy or errors.
    int reads = 0;
    int held = 0;   // of them, read transactions held a while
    int checks = 0; // of them, quick checks
    // Counts refusals, not visits: one held visit can add several, one for each statement refused.
    int busy = 0;   // refused for a moment (a writer's recovery, a checkpoint): allowed
    QStringList errors;
};

// One visit: open, read one way or another, close. False with the error kept when a statement
// met anything but a busy file.
class Visit {
public:
    explicit Visit(const QString &path, ReaderFigures &figures) : _figures(figures)
    {
        // Without SQLITE_OPEN_CREATE a missing file is an error, not a new empty database put in
        // the program's way.
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            // SQLite usually hands back a handle even when the open fails. The error has to be
            // read from it before it is closed, and the null left afterwards is what isOpen()
            // tests.
            _fail(QStringLiteral("open"));
            sqlite3_close_v2(_db);
            _db = nullptr;
            return;
        }
        // A statement waits up to two seconds for a lock before it reports SQLITE_BUSY, so short
        // waits do not count as busy.
        sqlite3_busy_timeout(_db, 2000);
    }
    ~Visit() { sqlite3_close_v2(_db); }
    bool isOpen() const { return _db != nullptr; }

    // The first column of the first row, or none.
    std::optional<QString> value(const char *sql)
    {
        // An engaged result means the statement ran to its end: an empty string stands for no row
        // or a NULL column, as after BEGIN. No value means it failed and _fail has already
        // recorded it.
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(_db, sql, -1, &statement, nullptr) != SQLITE_OK) {
            _fail(QString::fromUtf8(sql));
            return std::nullopt;
        }
        std::optional<QString> first;
        int step;
        // Steps past the first row to the end, so that an error met in later rows is still seen
        // and the statement does not stay open holding its read lock.
        while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
            if (!first)
                first = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        }
        sqlite3_finalize(statement);
        if (step != SQLITE_DONE) {
            _fail(QString::fromUtf8(sql));
            return std::nullopt;
        }
        return first.value_or(QString());
    }

private:
    void _fail(const QString &what)
    {
        // sqlite3_errcode gives the primary code unless extended codes are switched on, so
        // variants such as a busy recovery also match SQLITE_BUSY here.
        const int code = _db ? sqlite3_errcode(_db) : SQLITE_CANTOPEN;
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
            ++_figures.busy;
        else
            _figures.errors << what + QStringLiteral(": ") + QString::fromUtf8(_db ? sqlite3_errmsg(_db) : "cannot open");
    }

    sqlite3 *_db = nullptr;
    ReaderFigures &_figures;
};

void readOnce(const QString &path, std::mt19937_64 &rng, ReaderFigures &figures)
{
    Visit visit(path, figures);
    // The constructor has already recorded why the open failed, so there is nothing to add.
    if (!visit.isOpen())
        return;
    ++figures.reads;
    switch (rng() % 6) {
    case 0:
        visit.value("SELECT COUNT(*) FROM orders");
        break;
    case 1:
        visit.value("SELECT COALESCE(SUM(quantity), 0) FROM order_items");
        break;
    case 2:
        visit.value("SELECT COUNT(*) FROM sync_queue WHERE status IN ('pending', 'in_progress')");
        break;
    case 3:
        visit.value("SELECT COUNT(*) FROM contacts");
        break;
    case 4: {
        // A snapshot held while the program goes on writing and checkpointing behind it.
        ++figures.held;
        // A plain BEGIN is deferred: it takes no lock, and the snapshot starts with the first
        // SELECT below. The second SELECT, 5 to 64 ms later, still reads from that snapshot.
        if (!visit.value("BEGIN"))
            break;
        visit.value("SELECT COUNT(*) FROM orders");
        QThread::msleep(5 + rng() % 60);
        visit.value("SELECT COUNT(*) FROM voucher_items");
        // Should this fail, closing the connection at the end of the visit rolls the transaction
        // back.
        visit.value("COMMIT");
        break;
    }
    default: {
        ++figures.checks;
        const std::optional<QString> check = visit.value("PRAGMA quick_check");
        // A check without a value was busy or failed and is already counted; only a finished check
        // that says something other than "ok" is damage.
        if (check && *check != QLatin1String("ok"))
            figures.errors << QStringLiteral("quick_check: ") + *check;
        break;
    }
    }
}

// ---- the child's own look-ups ----

class FileToucher final : public QObject {
public:
    FileToucher(const QString &folder, std::uint64_t seed) : _path(databaseOf(folder)), _rng(seed * 977 + 5)
    {
        // Single shot and started again at the end of _touch(), so touches never pile up. It fires
        // only while the event loop of the object's thread runs.
        _timer.setSingleShot(true);
        QObject::connect(&_timer, &QTimer::timeout, this, [this] { _touch(); });
        _timer.start(_nextMs());
    }

private:
    // 2 to 26 ms.
    int _nextMs() { return 2 + int(_rng() % 25); }
    void _touch()
    {
        static const char *const kSuffixes[] = {"", "-wal", "-shm"};
        for (const char *suffix : kSuffixes) {
            // Each of the three files is left out about half the time, so the combinations vary
            // from one touch to the next.
            if (_rng() % 2 == 0)
                continue;
            // On POSIX, closing any descriptor of a file drops all the fcntl locks the process
            // holds on it, even those taken through another descriptor. Opening, reading and
            // closing the database files inside the program's own process puts its locking to that
            // test.
            QFile file(_path + QLatin1String(suffix));
            if (file.open(QIODevice::ReadOnly)) {
                file.read(100);
                file.close();
            }
        }
        _timer.start(_nextMs());
    }

    QString _path;
    std::mt19937_64 _rng;
    QTimer _timer;
};

// ---- the trial ----

class ReaderTrial final : public TrialKind {
public:
    QString name() const override { return QStringLiteral("reader"); }

    void prepare(TrialContext &ctx) override
    {
        // One object serves every trial of the kind; only what it learns of run lengths carries over.
        _salesKills = 0;
        _readerErrors.clear();
        ctx.tenant->addEntity({.store = QStringLiteral("contacts"),
                               .path = QStringLiteral("/contacts"),
                               .listKey = QStringLiteral("contacts"),
                               .entityTypes = {QStringLiteral("contact")}});
        // Starts the server with 100 to 599 contacts and no renames, so the first pull already has
        // a list to fetch.
        _change(ctx, 100 + ctx.below(500), 0);
    }

    bool drive(TrialContext &ctx) override
    {
        // A stop file left in the folder would end the new reader before its first visit, so it
        // goes before the start.
        QFile::remove(ctx.folder + QLatin1Char('/') + QLatin1String(kStopFile));
        _startReader(ctx);
        const bool sold = _sales(ctx);
        const bool pulled = sold && _pulls(ctx);
        // Runs even when the sales or pulls failed: the reader must not outlive the trial, and its
        // log is read here.
        const bool stopped = _stopReader(ctx);
        return sold && pulled && stopped;
    }

    // A kill can fall after the server stored a sale and before the device did. _sales() kills at
    // most once, so this is 0 or 1.
    int serverOnlyAllowed(const TrialContext &) const override { return _salesKills; }

    void check(TrialContext &ctx, CheckResult &result) override
    {
        // These were gathered by _stopReader(), so drive() has to come first.
        for (const QString &e : _readerErrors)
            result.violations << QStringLiteral("the outside reader met: ") + e;
        result.violations << _pulledContacts(ctx);
    }

private:
    static const QStringList &touching()
    {
        static const QStringList args{QStringLiteral("--touch-files")};
        return args;
    }

    // The sales, killed at most once at a random moment, then finished.
    bool _sales(TrialContext &ctx)
    {
        if (ctx.below(2) == 0) {
            KillPlan plan;
            // Spread evenly over a typical run: with 800 ms and a draw of 0.25 the kill comes
            // after 200 ms.
            plan.afterMs = int(ctx.uniform() * _typicalSalesMs);
            ++ctx.killsAimed;
            const RunOutcome run = runChildOnce(ctx, plan, touching());
            if (run.killed)
                ++_salesKills;
            else if (run.exitCode != 0)
                return _problem(ctx, QStringLiteral("a sales run ended with %1").arg(run.exitCode));
            else
                return _learn(_typicalSalesMs, run);
        }
        const RunOutcome last = runChildOnce(ctx, std::nullopt, touching());
        if (last.exitCode != 0)
            return _problem(ctx, QStringLiteral("the last sales run ended with %1").arg(last.exitCode));
        // After a kill the last run does only what was left, and its shorter time would pull the
        // typical length down, so it is not learned from.
        return _salesKills > 0 || _learn(_typicalSalesMs, last);
    }

    // One or two pulls of the contacts while the server's list changes, the first perhaps killed,
    // then one undisturbed.
    bool _pulls(TrialContext &ctx)
    {
        const QStringList pull = QStringList{QStringLiteral("--work"), QStringLiteral("pull"), QStringLiteral("--entity"),
                                             QStringLiteral("contacts")} + touching();
        const int rounds = 1 + ctx.below(2);
        for (int round = 0; round < rounds; ++round) {
            // The first round pulls the list prepare() made; a second one finds up to 79 new
            // contacts and up to 39 renames.
            if (round > 0)
                _change(ctx, ctx.below(80), ctx.below(40));
            std::optional<KillPlan> kill;
            if (ctx.below(2) == 0) {
                kill = KillPlan{.afterMs = int(ctx.uniform() * _typicalPullMs)};
                ++ctx.killsAimed;
            }
            const RunOutcome run = runChildOnce(ctx, kill, pull);
            // A killed pull is no problem in itself, since a later run has to make up for it.
            if (!run.killed && run.exitCode != 0)
                return _problem(ctx, QStringLiteral("pull run %1 ended with %2").arg(round).arg(run.exitCode));
        }
        // Nothing changes on the server after this run, so check() can expect the device to match
        // the server's list.
        const RunOutcome last = runChildOnce(ctx, std::nullopt, pull);
        if (last.exitCode != 0)
            return _problem(ctx, QStringLiteral("the last pull run ended with %1").arg(last.exitCode));
        return _learn(_typicalPullMs, last);
    }

    void _startReader(TrialContext &ctx)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A sanitizer error aborts the reader, while a leak report cannot turn a good run into a
        // failed one.
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:abort_on_error=1"));
        _reader.setProcessEnvironment(env);
        _reader.setProgram(ctx.program);
        _reader.setArguments({QStringLiteral("--child"), QStringLiteral("--work"), QStringLiteral("reader"),
                              QStringLiteral("--folder"), ctx.folder, QStringLiteral("--seed"), QString::number(ctx.seed)});
        _reader.setStandardOutputFile(ctx.folder + QStringLiteral("/reader.out"), QIODevice::Append);
        _reader.setStandardErrorFile(ctx.folder + QStringLiteral("/reader.out"), QIODevice::Append);
        _reader.start();
        // Only noted here, and the sales still run; _stopReader() then finds no log and makes the
        // drive fail.
        if (!_reader.waitForStarted(10000))
            ctx.problems << QStringLiteral("the outside reader did not start: ") + _reader.errorString();
    }

    bool _stopReader(TrialContext &ctx)
    {
        QFile stop(ctx.folder + QLatin1Char('/') + QLatin1String(kStopFile));
        // The file stays empty, as its existence is the whole signal.
        if (stop.open(QIODevice::WriteOnly))
            stop.close();
        // qWaitFor keeps the event loop turning while it waits, which lets QProcess notice that
        // the reader has ended.
        if (!QTest::qWaitFor([this] { return _reader.state() == QProcess::NotRunning; }, kReaderStopLimitMs)) {
            _reader.kill();
            _reader.waitForFinished(5000);
            return _problem(ctx, QStringLiteral("the outside reader did not stop"));
        }
        QFile log(ctx.folder + QLatin1Char('/') + QLatin1String(kReaderLog));
        if (!log.open(QIODevice::ReadOnly))
            return _problem(ctx, QStringLiteral("the outside reader left no log"));
        for (const QByteArray &raw : log.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw);
            if (line.startsWith(QLatin1String("error ")))
                _readerErrors << line.mid(6);
            else if (line.startsWith(QLatin1String("reads ")))
                _tally(ctx, line);
        }
        return _reader.exitCode() == 0 || _problem(ctx, QStringLiteral("the outside reader ended with %1").arg(_reader.exitCode()));
    }

    // "reads R held H checks C busy B": the figures join the trial's report.
    static void _tally(TrialContext &ctx, const QString &line)
    {
        // "reads 40 held 6 checks 7 busy 1" adds 40 to "outside reads", 6 to "outside held" and so
        // on; a last word without a number is passed over.
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (int i = 0; i + 1 < words.size(); i += 2)
            ctx.faults[QStringLiteral("outside ") + words[i]] += words[i + 1].toInt();
    }

    // Every contact the server lists is stored, under its server id, with its name.
    QStringList _pulledContacts(TrialContext &ctx) const
    {
        sqlite3 *db = nullptr;
        const QByteArray path = QFile::encodeName(databaseOf(ctx.folder));
        if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            // A failed open can still leave a handle to release, and closing null does nothing.
            sqlite3_close_v2(db);
            return {QStringLiteral("the database cannot be opened for the contacts")};
        }
        std::map<QString, QString> stored;
        sqlite3_stmt *statement = nullptr;
        QStringList violations;
        if (sqlite3_prepare_v2(db, "SELECT server_id, name FROM contacts WHERE server_id IS NOT NULL", -1, &statement, nullptr)
            == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                const QString id = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
                // emplace keeps the first name and reports false for an id already there, which is
                // how a contact stored twice is found.
                if (!stored.emplace(id, QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 1)))).second)
                    violations << QStringLiteral("server contact %1 is stored twice").arg(id);
            }
        } else {
            violations << QStringLiteral("the contacts cannot be read: ") + QString::fromUtf8(sqlite3_errmsg(db));
        }
        sqlite3_finalize(statement);
        sqlite3_close_v2(db);
        for (const Json &record : ctx.tenant->store(QStringLiteral("contacts")).records()) {
            // The server's numeric id becomes text to match the keys above, which were read as
            // text whatever the column's type.
            const QString id = QString::number(record.value("id", qint64(0)));
            const QString name = QString::fromStdString(record.value("name", std::string()));
            const auto it = stored.find(id);
            if (it == stored.end())
                violations << QStringLiteral("server contact %1 is not stored").arg(id);
            else if (it->second != name)
                violations << QStringLiteral("server contact %1 is stored as %2, the server holds %3").arg(id, it->second, name);
        }
        return violations;
    }

    // New contacts and new names of existing ones: what the server's users did between two pulls.
    static void _change(TrialContext &ctx, int created, int renamed)
    {
        test::EntityStore &store = ctx.tenant->store(QStringLiteral("contacts"));
        // Taken before any contact is created, so renames fall only on older ones. One may be
        // drawn twice, and then the later name stands.
        std::vector<Json> existing = store.records();
        // The empty test also keeps below() from dividing by zero.
        for (int i = 0; i < renamed && !existing.empty(); ++i) {
            const Json &record = existing[size_t(ctx.below(int(existing.size())))];
            store.update(record["id"].get<qint64>(), {{"name", QStringLiteral("Renamed %1").arg(ctx.below(100000)).toStdString()}});
        }
        for (int i = 0; i < created; ++i) {
            // Numbers run on from the store's size: with 100 contacts the next is "Customer 101"
            // with the phone "0100000101".
            const int n = int(store.size()) + 1;
            store.create({{"name", QStringLiteral("Customer %1").arg(n).toStdString()},
                          {"phone", QStringLiteral("0100%1").arg(n, 6, 10, QLatin1Char('0')).toStdString()},
                          {"is_customer", true}});
        }
    }

    // Kills aim within the length of an undisturbed run, which the trials learn as they go.
    static bool _learn(double &typicalMs, const RunOutcome &run)
    {
        // The new run weighs a quarter: from 800 ms, a run of 400 ms gives 700. One odd run
        // therefore shifts later kills only a little.
        typicalMs = (typicalMs * 3 + double(run.wallMs)) / 4;
        return true;
    }

    static bool _problem(TrialContext &ctx, const QString &why)
    {
        ctx.problems << why;
        return false;
    }

    // Used again by each trial of the kind, so _stopReader() must have seen it end before the next
    // start.
    QProcess _reader;
    int _salesKills = 0;
    // First guesses in milliseconds, kept from trial to trial and corrected by _learn().
    double _typicalSalesMs = 800;
    double _typicalPullMs = 500;
    QStringList _readerErrors;
};

} // namespace

bool isReaderWork(const QString &work)
{
    return work == QLatin1String("reader");
}

int runReaderChild(const ChildOptions &options)
{
    // Another program: SQLite's own locks, as any tool that reads the file has.
    useSqliteDefaultFileLocks();
    std::mt19937_64 rng(options.seed * 0x2545F4914F6CDD1Dull + 3);
    const QString path = databaseOf(options.folder);
    const QString stop = options.folder + QLatin1Char('/') + QLatin1String(kStopFile);
    ReaderFigures figures;
    while (!QFileInfo::exists(stop)) {
        QThread::msleep(rng() % 15);
        // The reader starts before the first sales run, so the database may not be there yet;
        // opening it then would be logged as an error.
        if (QFileInfo::exists(path))
            readOnce(path, rng, figures);
    }
    // Written once, after the last visit, so a reader that is killed leaves no figures.
    QFile log(options.folder + QLatin1Char('/') + QLatin1String(kReaderLog));
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append))
        return kChildFailed;
    for (const QString &e : figures.errors)
        log.write("error " + e.toUtf8() + '\n');
    log.write(QStringLiteral("reads %1 held %2 checks %3 busy %4\n")
                  .arg(figures.reads)
                  .arg(figures.held)
                  .arg(figures.checks)
                  .arg(figures.busy)
                  .toUtf8());
    // Errors met while reading do not change the exit code; they reach the trial through the log,
    // and check() turns them into violations.
    return 0;
}

// The touching lasts as long as the caller keeps the returned object.
std::unique_ptr<QObject> touchDatabaseFiles(const QString &folder, std::uint64_t seed)
{
    return std::make_unique<FileToucher>(folder, seed);
}

std::unique_ptr<TrialKind> makeReaderTrial()
{
    return std::make_unique<ReaderTrial>();
}

} // namespace velmora::trials
