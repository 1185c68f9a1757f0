#pragma once

// The lazy connection: one SQLite file run on a thread of its own. Callers (all on the UI thread)
// hand it jobs and await their results; the thread runs one job at a time in arrival order, except
// that while a transaction is open only that transaction's jobs run and every other job waits.
//
// A wait behind an open transaction is watched: a job that has waited longer than the wait limit
// (5 s) is reported with a debug line naming the transaction's owner, and in debug builds it then
// fails with TransactionDeadlockException. The usual cause is a statement issued through the
// database object from inside the transaction's own body, which would otherwise wait for ever.

#include "core/db/expression.h"
#include "core/db/query_row.h"
#include "core/db/sql_value.h"
#include "core/db/table_schema.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QThread;

namespace velmora {

class SqliteSession;
struct WriteResult;

// Runs migration statements on the database thread while the file is being opened. Statements
// run one by one outside any transaction, so what a step has done stays done.
class Migrator {
public:
    explicit Migrator(SqliteSession &session) : _session(session) {}

    // The typed create statement of one table; throws on failure.
    void createTable(const TableSchema &table);
    // Every registered typed table, in creation order.
    void createAllTables();
    void execute(const QString &sql, const SqlArgs &args = {});
    // A guarded statement: a failure is swallowed and reported as false.
    bool tryExecute(const QString &sql, const SqlArgs &args = {}) noexcept;
    std::vector<QueryRow> select(const QString &sql, const SqlArgs &args = {});

private:
    SqliteSession &_session;
};

struct MigrationStrategy {
    // A file without schema version (a new one).
    std::function<void(Migrator &)> onCreate;
    // A file whose version is below the program's.
    std::function<void(Migrator &, int from, int to)> onUpgrade;
    // Every open of a file with a schema, after onCreate or onUpgrade (or neither, for a file that
    // is current): steps that belong to no version, such as indexes a file may lack. What it does
    // must leave a file that fails it open all the same.
    std::function<void(Migrator &)> onOpen;
};

struct OpenPlan {
    int schemaVersion = 0; // 0: the file carries no schema version
    MigrationStrategy migration;
    // A file labelled above schemaVersion but at most this holds the same schema (an earlier build
    // labelled it so): it opens as current and is labelled schemaVersion. Above it, it is refused.
    int sameSchemaUpTo = 0;
};

class DatabaseConnection : public std::enable_shared_from_this<DatabaseConnection> {
public:
    // Nothing happens until the first job arrives; then resolvePath (called on the caller's thread)
    // names the file, and a new thread opens it.
    static std::shared_ptr<DatabaseConnection> lazy(std::function<QString()> resolvePath);
    ~DatabaseConnection();
    DatabaseConnection(const DatabaseConnection &) = delete;
    DatabaseConnection &operator=(const DatabaseConnection &) = delete;

    struct Job {
        quint64 tx = 0;      // the transaction the job belongs to; 0 outside any
        quint64 opensTx = 0; // the transaction the job begins when it succeeds
        bool endsTx = false; // the job ends the open transaction, whether it succeeds or not
        bool close = false;
        QString owner; // of the transaction the job begins, for reports of jobs waiting behind it
        QString what;  // the statement, for those reports
        // Runs on the database thread; false when the work failed.
        std::function<bool(SqliteSession &)> run;
        // The job cannot run (the file did not open, or the connection is closed, or it waited too
        // long behind a transaction).
        std::function<void(std::exception_ptr)> fail;

        std::chrono::steady_clock::time_point queuedAt{};
        bool reported = false;
    };

#ifdef NDEBUG
    static constexpr bool kFailLongWaitsByDefault = false;
#else
    static constexpr bool kFailLongWaitsByDefault = true;
#endif
    static constexpr std::chrono::milliseconds kDefaultTransactionWaitLimit{5000};

    // ---- UI thread ----
    void setOpenPlan(std::function<OpenPlan()> plan) { _planProvider = std::move(plan); }
    void submit(Job job);
    quint64 newTransactionToken() { return ++_lastToken; }
    // Where completions are delivered: an object of the thread that made the connection.
    QObject *callbackContext() const { return _context.get(); }
    bool isClosing() const { return _closing; }
    // The file path, once the first job has resolved it.
    QString path() const { return _path; }
    // Jobs handed to the connection so far (a write of many rows in one job counts once).
    quint64 jobsSubmitted() const { return _jobsSubmitted; }
    // Statements that the database jobs (QueryExecutor::job) of an owner ran outside any
    // transaction, each a transaction of its own, so far: a job whose reads could share its write
    // transaction shows here.
    quint64 jobRunsOutsideTransactions(const QString &owner) const { return _jobRunsAlone.value(owner); }
    void noteJobRunsOutsideTransactions(const QString &owner, quint64 count) { _jobRunsAlone[owner] += count; }
    // Whether the caller runs on this connection's database thread (inside one of its jobs).
    bool onDatabaseThread() const;

    // How long a job may wait behind an open transaction before it is reported (tests lower it).
    void setTransactionWaitLimit(std::chrono::milliseconds limit);
    std::chrono::milliseconds transactionWaitLimit() const { return std::chrono::milliseconds(_waitLimitMs.load()); }
    // Whether a reported job then fails with TransactionDeadlockException (debug builds) or goes on
    // waiting (release builds, where the report is all).
    void setFailLongWaits(bool fail);
    bool failsLongWaits() const { return _failLongWaits.load(); }
    // Refuses new work, ends the watchers, and lets the thread close the file after the work already
    // queued. Returns at once.
    void requestClose();
    // The same, completing once the file is closed (at once when it never opened). Never throws.
    static QCoro::Task<void> close(std::shared_ptr<DatabaseConnection> connection);

    // Watched queries: onChange runs when one of the tables is reported changed.
    int addWatcher(TableSet tables, std::function<void()> onChange);
    void removeWatcher(int id);
    void notifyTablesUpdated(const TableSet &tables);

private:
    explicit DatabaseConnection(std::function<QString()> resolvePath);
    void startThread();
    void workerLoop();
    bool eligible(const Job &job) const;
    void openAndMigrate(SqliteSession &session);
    friend class DatabaseThread;

    std::function<QString()> _resolvePath;
    std::function<OpenPlan()> _planProvider;
    QString _path;
    OpenPlan _plan;
    std::unique_ptr<QObject> _context;
    QThread *_thread = nullptr;
    bool _closing = false;
    quint64 _lastToken = 0;
    quint64 _jobsSubmitted = 0;
    QHash<QString, quint64> _jobRunsAlone;

    struct Watcher {
        TableSet tables;
        std::function<void()> onChange;
    };
    std::map<int, Watcher> _watchers;
    int _lastWatcherId = 0;

    // Shared with the database thread.
    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<Job> _queue;
    quint64 _activeTx = 0;
    QString _activeOwner;
    std::chrono::steady_clock::time_point _activeSince{};
    bool _workerDone = false;
    std::atomic<qint64> _waitLimitMs{kDefaultTransactionWaitLimit.count()};
    std::atomic<bool> _failLongWaits{kFailLongWaitsByDefault};

    struct LongWait {
        QString owner;
        QString what;
        qint64 waitedMs;
        std::optional<Job> failed; // the job to fail, when long waits fail
    };
    // Marks the queued jobs that have waited too long behind the open transaction (under the lock);
    // returns when the next one would be due.
    std::chrono::steady_clock::time_point _collectLongWaits(std::vector<LongWait> &out);
    void _reportLongWaits(std::vector<LongWait> waits);
};

namespace detail {

struct Unit {};

// A job under way on the database thread whose body issues statements of its own: each runs on the
// session at once, in the job, instead of being queued behind it. What the statements change, and
// what must run on the caller's thread, waits for the job to end (see QueryExecutor::job).
struct InlineWork {
    SqliteSession *session = nullptr;
    Qt::HANDLE thread = nullptr; // the database thread
    bool ended = false;
    TableSet updates;
    std::vector<std::function<void()>> afterwards;
};

// The session of a job's own statement; throws when the job has ended or the statement comes from
// another thread (a handle kept beyond its job).
SqliteSession &inlineSession(InlineWork &work);
// Thrown for a statement queued from the database thread itself: it would wait for the job that
// waits for it.
[[noreturn]] void throwQueuedFromDatabaseThread();

struct JobOptions {
    quint64 tx = 0;
    quint64 opensTx = 0;
    bool endsTx = false;
    bool close = false;
    QString owner;
    QString what;
    // Set: the statement belongs to a job under way and runs in it at once.
    InlineWork *inlineWork = nullptr;
    // Set: the job never runs, and the task awaiting it fails with this (a read through a handle
    // whose transaction has ended).
    std::exception_ptr refusal;
};

void postToCallbackContext(QObject *context, std::function<void()> fn);
// Runs fn at once on the thread of context, else posts it there.
void runOnThreadOf(QObject *context, std::function<void()> fn);

// What every job shares whatever its result: the failure it ended with and the caller waiting for
// it. The queueing, the failures and the caller's resumption are compiled once, in connection.cpp;
// only the work and its result are typed (ResultJob).
struct ErasedJob {
    virtual ~ErasedJob() = default;
    // The work, run on the database thread (or at once, in a job under way); keeps its result.
    virtual void run(SqliteSession &session) = 0;

    std::exception_ptr error;
    bool done = false;
    std::coroutine_handle<> waiter;
};

template <typename R> struct ResultJob : ErasedJob {
    std::optional<R> value;
};

template <typename R> struct FunctionJob final : ResultJob<R> {
    explicit FunctionJob(std::function<R(SqliteSession &)> fn) : work(std::move(fn)) {}
    void run(SqliteSession &session) override
    {
        // The work and what it holds end here, on the thread that ran it.
        const auto fn = std::move(work);
        this->value.emplace(fn(session));
    }
    std::function<R(SqliteSession &)> work;
};

// Resumes the caller once its job has ended; rethrows the job's failure.
struct JobAwaiter {
    std::shared_ptr<ErasedJob> job;
    bool await_ready() const noexcept { return job->done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { job->waiter = h; }
    void await_resume() const;
};

// Runs the job in the job under way (at once), or queues it on the database thread. Throws for a
// refused job, and for a job queued from the database thread itself.
JobAwaiter startJob(const std::shared_ptr<DatabaseConnection> &connection, JobOptions options,
                    std::shared_ptr<ErasedJob> job);

// Runs job on the database thread and resumes the caller on its own thread with its result.
template <typename R>
QCoro::Task<R> awaitJob(std::shared_ptr<DatabaseConnection> connection, JobOptions options,
                        std::shared_ptr<ResultJob<R>> job)
{
    auto ended = startJob(connection, std::move(options), job);
    co_await ended;
    co_return std::move(*job->value);
}

// Runs work on the database thread and resumes the caller on its own thread with the result.
template <typename R>
QCoro::Task<R> runJob(std::shared_ptr<DatabaseConnection> connection, JobOptions options,
                      std::function<R(SqliteSession &)> work)
{
    return awaitJob<R>(std::move(connection), std::move(options), std::make_shared<FunctionJob<R>>(std::move(work)));
}

} // namespace detail

} // namespace velmora
