#include "core/db/connection.h"
#include "core/db/database_threads.h"

#include "core/db/sqlite_library.h"
#include "core/db/sqlite_session.h"
#include "core/platform/debug_log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <set>
#include <thread>

namespace velmora {

// ---- Migrator ----

void Migrator::createTable(const TableSchema &table)
{
    _session.execute(table.createTableStatement());
}

void Migrator::createAllTables()
{
    for (const TableSchema *table : SchemaRegistry::tables())
        createTable(*table);
}

void Migrator::execute(const QString &sql, const SqlArgs &args)
{
    _session.execute(sql, args);
}

bool Migrator::tryExecute(const QString &sql, const SqlArgs &args) noexcept
{
    try {
        _session.execute(sql, args);
        return true;
    } catch (...) {
        return false;
    }
}

std::vector<QueryRow> Migrator::select(const QString &sql, const SqlArgs &args)
{
    return _session.query(sql, args);
}

// ---- the thread ----

class DatabaseThread final : public QThread {
public:
    explicit DatabaseThread(DatabaseConnection *connection) : _connection(connection) {}

    // Ends the connection's thread now: nothing queued runs any more (each queued job fails), an
    // open transaction is given up (the close rolls it back) and the job under way, an opening or
    // an upgrade among them, finishes first.
    static void endNow(DatabaseConnection *connection);

protected:
    void run() override { _connection->workerLoop(); }

private:
    DatabaseConnection *_connection;
};

namespace detail {

void postToCallbackContext(QObject *context, std::function<void()> fn)
{
    QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

void runOnThreadOf(QObject *context, std::function<void()> fn)
{
    if (context->thread() == QThread::currentThread())
        fn();
    else
        postToCallbackContext(context, std::move(fn));
}

SqliteSession &inlineSession(InlineWork &work)
{
    if (work.ended)
        throw DatabaseException(QStringLiteral("The database job has already ended: its executor was kept beyond it"));
    if (QThread::currentThreadId() != work.thread)
        throw DatabaseException(QStringLiteral("A statement of a database job was issued from another thread than the "
                                               "database thread: its executor was kept beyond the job"));
    return *work.session;
}

void throwQueuedFromDatabaseThread()
{
    throw DatabaseException(QStringLiteral("A statement was issued through the database object inside a database job; "
                                           "inside a job's body, statements go through the executor the body is handed, or "
                                           "they wait for the job that waits for them"));
}

namespace {

void finishJob(ErasedJob &job)
{
    job.done = true;
    if (auto h = std::exchange(job.waiter, {}))
        h.resume();
}

} // namespace

void JobAwaiter::await_resume() const
{
    if (job->error)
        std::rethrow_exception(job->error);
}

JobAwaiter startJob(const std::shared_ptr<DatabaseConnection> &connection, JobOptions options,
                    std::shared_ptr<ErasedJob> state)
{
    if (options.refusal)
        std::rethrow_exception(options.refusal);
    if (options.inlineWork) {
        state->run(inlineSession(*options.inlineWork));
        state->done = true;
        return JobAwaiter{std::move(state)};
    }
    if (connection->onDatabaseThread())
        throwQueuedFromDatabaseThread();
    QObject *context = connection->callbackContext();
    DatabaseConnection::Job job;
    job.tx = options.tx;
    job.opensTx = options.opensTx;
    job.endsTx = options.endsTx;
    job.close = options.close;
    job.owner = std::move(options.owner);
    job.what = std::move(options.what);
    job.run = [state, context](SqliteSession &session) {
        bool ok = true;
        try {
            state->run(session);
        } catch (...) {
            state->error = std::current_exception();
            ok = false;
        }
        postToCallbackContext(context, [state] { finishJob(*state); });
        return ok;
    };
    job.fail = [state, context](std::exception_ptr error) {
        state->error = std::move(error);
        postToCallbackContext(context, [state] { finishJob(*state); });
    };
    connection->submit(std::move(job));
    return JobAwaiter{std::move(state)};
}

} // namespace detail

namespace {

DatabaseException closedError()
{
    return DatabaseException(QStringLiteral("The database is closed"));
}

// Jobs queued so far to any connection of the process.
std::atomic<quint64> g_submissions{0};

// A caller mostly hands over its next job moments after the last one's result reached it (a draft
// and then its approval, the steps of a transaction): a thread put to sleep in between is woken by
// the system, which costs more than such a job's statements. So a database thread with nothing to
// run first looks out for new work for a short while, giving way to the other threads in between
// (on a single core the caller runs only then). Returns with the lock held again, once a job was
// queued or the while has passed; what the queue then holds is for the caller to look at before it
// sleeps.
void lookOutForWork(std::unique_lock<std::mutex> &lock)
{
    constexpr auto kLookOut = std::chrono::microseconds(100);
    const quint64 seen = g_submissions.load(std::memory_order_acquire);
    lock.unlock();
    const auto until = std::chrono::steady_clock::now() + kLookOut;
    while (g_submissions.load(std::memory_order_acquire) == seen && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    lock.lock();
}

// Every connection whose thread was started. Never destroyed: the list must outlive the last
// connection, which a static destructor may still end.
struct LiveConnections {
    std::mutex mutex;
    std::set<DatabaseConnection *> all;
    bool routineAdded = false;
};

LiveConnections &liveConnections()
{
    static auto *live = new LiveConnections;
    return *live;
}

} // namespace

std::shared_ptr<DatabaseConnection> DatabaseConnection::lazy(std::function<QString()> resolvePath)
{
    return std::shared_ptr<DatabaseConnection>(new DatabaseConnection(std::move(resolvePath)));
}

DatabaseConnection::DatabaseConnection(std::function<QString()> resolvePath)
    : _resolvePath(std::move(resolvePath)), _context(std::make_unique<QObject>())
{
}

DatabaseConnection::~DatabaseConnection()
{
    requestClose();
    if (_thread) {
        // Only the close (and work no caller waits for any more) can be left: it is short.
        _thread->wait();
        delete _thread;
        auto &live = liveConnections();
        std::lock_guard lock(live.mutex);
        live.all.erase(this);
    }
}

void DatabaseConnection::startThread()
{
    _path = _resolvePath ? _resolvePath() : QString();
    if (_planProvider)
        _plan = _planProvider();
    {
        auto &live = liveConnections();
        std::lock_guard lock(live.mutex);
        live.all.insert(this);
        // A connection still held when the program quits (by a coroutine that will never resume)
        // would keep its thread opening or upgrading the file while static destruction runs.
        if (!live.routineAdded) {
            live.routineAdded = true;
            qAddPostRoutine(&endAllDatabaseThreads);
        }
    }
    _thread = new DatabaseThread(this);
    _thread->setObjectName(QStringLiteral("Database thread: ") + _path);
    _thread->start();
}

bool DatabaseConnection::onDatabaseThread() const
{
    return _thread && QThread::currentThread() == _thread;
}

void DatabaseConnection::setTransactionWaitLimit(std::chrono::milliseconds limit)
{
    _waitLimitMs = std::max<qint64>(limit.count(), 1);
    std::lock_guard lock(_mutex);
    _wake.notify_one(); // a waiting worker takes the new limit into its next deadline
}

void DatabaseConnection::setFailLongWaits(bool fail)
{
    _failLongWaits = fail;
}

void DatabaseConnection::submit(Job job)
{
    ++_jobsSubmitted;
    job.queuedAt = std::chrono::steady_clock::now();
    // New work stops at close; the statements of a transaction that is still open go on, so that
    // the transaction can end and the close behind it can run.
    if (_closing && job.tx == 0 && !job.close) {
        job.fail(std::make_exception_ptr(closedError()));
        return;
    }
    if (!_thread) {
        if (job.close) { // never opened: nothing to close
            SqliteSession idle;
            job.run(idle);
            return;
        }
        startThread();
    }
    bool queued = false;
    {
        std::lock_guard lock(_mutex);
        if (!_workerDone) {
            _queue.push_back(std::move(job));
            queued = true;
        }
    }
    if (queued) {
        // Counted once the lock is free: a database thread looking out for work takes the lock the
        // moment it sees the count move, and taken while it is still held here, both threads go
        // through the system (one to sleep on the lock, one to wake it), which costs more than the
        // job's statements.
        g_submissions.fetch_add(1, std::memory_order_release);
        // Told once the lock is free: woken under it, the database thread would only wake to wait
        // for the lock, and be woken again when it is let go.
        _wake.notify_one();
        return;
    }
    if (job.close) {
        SqliteSession idle;
        job.run(idle);
    } else {
        job.fail(std::make_exception_ptr(closedError()));
    }
}

bool DatabaseConnection::eligible(const Job &job) const
{
    return _activeTx == 0 || job.tx == _activeTx;
}

void DatabaseConnection::requestClose()
{
    if (_closing)
        return;
    _closing = true;
    _watchers.clear();
    if (!_thread)
        return;
    Job job;
    job.close = true;
    job.run = [](SqliteSession &) { return true; };
    job.fail = [](std::exception_ptr) {};
    submit(std::move(job));
}

QCoro::Task<void> DatabaseConnection::close(std::shared_ptr<DatabaseConnection> connection)
{
    const bool started = connection->_thread != nullptr;
    connection->requestClose();
    if (!started)
        co_return;
    // A second close job behind the first completes when the file is closed.
    detail::JobOptions options;
    options.close = true;
    auto closed = detail::runJob<detail::Unit>(connection, options, [](SqliteSession &) { return detail::Unit{}; });
    try {
        co_await closed;
    } catch (const std::exception &e) {
        debugLog(QStringLiteral("Database"), QStringLiteral("close failed: ") + QString::fromUtf8(e.what()));
    }
}

void DatabaseConnection::openAndMigrate(SqliteSession &session)
{
    ensureSqliteLibrary();
    session.open(_path);
    try {
        const int target = _plan.schemaVersion;
        if (target > 0) {
            int current = session.userVersion();
            if (current > target && current <= _plan.sameSchemaUpTo)
                current = -1; // the same schema under a later label: no step runs, the label is set
            // Relabelling a newer file would let its newer program skip its own upgrade steps.
            if (current > target)
                throw DatabaseException(
                    QStringLiteral("The database file %1 has schema version %2, newer than this program's %3; it was "
                                   "left unchanged. Use the program version that wrote it.")
                        .arg(_path)
                        .arg(current)
                        .arg(target));
            if (current != target) {
                Migrator migrator(session);
                if (current == 0) {
                    if (_plan.migration.onCreate)
                        _plan.migration.onCreate(migrator);
                } else if (current > 0 && _plan.migration.onUpgrade) {
                    _plan.migration.onUpgrade(migrator, current, target);
                }
                session.execute(QStringLiteral("PRAGMA user_version = ") + QString::number(target)
                                + QLatin1Char(';'));
            }
            if (_plan.migration.onOpen) {
                Migrator migrator(session);
                _plan.migration.onOpen(migrator);
            }
        }
    } catch (...) {
        session.close();
        throw;
    }
}

std::chrono::steady_clock::time_point DatabaseConnection::_collectLongWaits(std::vector<LongWait> &out)
{
    using namespace std::chrono;
    const auto limit = milliseconds(_waitLimitMs.load());
    const bool fail = _failLongWaits.load();
    const auto now = steady_clock::now();
    auto next = steady_clock::time_point::max();
    for (auto it = _queue.begin(); it != _queue.end();) {
        if (it->reported || eligible(*it)) {
            ++it;
            continue;
        }
        // A job queued before the transaction began waits only from its beginning on.
        const auto since = std::max(it->queuedAt, _activeSince);
        const auto due = since + limit;
        if (due > now) {
            next = std::min(next, due);
            ++it;
            continue;
        }
        it->reported = true;
        LongWait wait{_activeOwner, it->what, duration_cast<milliseconds>(now - since).count(), std::nullopt};
        // A close is never failed: the file must still close once the transaction ends.
        if (fail && !it->close) {
            wait.failed.emplace(std::move(*it));
            it = _queue.erase(it);
        } else {
            ++it;
        }
        out.push_back(std::move(wait));
    }
    return next;
}

void DatabaseConnection::_reportLongWaits(std::vector<LongWait> waits)
{
    for (auto &wait : waits) {
        QString statement = wait.what;
        if (statement.size() > 200)
            statement = statement.left(200) + QStringLiteral("…");
        QString line = QStringLiteral("a statement has waited %1 ms behind the open transaction ").arg(wait.waitedMs)
                       + (wait.owner.isEmpty() ? QStringLiteral("(unnamed)") : wait.owner);
        if (!statement.isEmpty())
            line += QStringLiteral(" (") + statement + QLatin1Char(')');
        line += wait.failed ? QStringLiteral("; it fails now") : QStringLiteral("; it goes on waiting");
        line += QStringLiteral(". Inside a transaction's body, statements go through its Transaction, not the database "
                               "object, or they wait for the transaction that waits for them.");
        // The line is written on the UI thread, before the failure reaches the waiting caller.
        detail::postToCallbackContext(_context.get(), [line] { debugLog(QStringLiteral("Database"), line); });
        if (wait.failed)
            wait.failed->fail(std::make_exception_ptr(TransactionDeadlockException(wait.owner, wait.waitedMs, wait.what)));
    }
}

void DatabaseConnection::workerLoop()
{
    SqliteSession session;
    for (;;) {
        std::optional<Job> next;
        std::vector<LongWait> longWaits;
        {
            std::unique_lock lock(_mutex);
            bool lookedOut = false;
            for (;;) {
                const auto found =
                    std::find_if(_queue.begin(), _queue.end(), [this](const Job &j) { return eligible(j); });
                if (found != _queue.end()) {
                    next.emplace(std::move(*found));
                    _queue.erase(found);
                    break;
                }
                if (_activeTx == 0 || _queue.empty()) {
                    if (!std::exchange(lookedOut, true))
                        lookOutForWork(lock); // and then look at the queue again
                    else
                        _wake.wait(lock);
                    continue;
                }
                // Everything queued waits for the open transaction.
                const auto due = _collectLongWaits(longWaits);
                if (!longWaits.empty())
                    break;
                if (due == std::chrono::steady_clock::time_point::max()) {
                    if (!std::exchange(lookedOut, true))
                        lookOutForWork(lock);
                    else
                        _wake.wait(lock);
                }
                else
                    _wake.wait_until(lock, due);
            }
        }
        if (!longWaits.empty()) {
            _reportLongWaits(std::move(longWaits));
            continue;
        }
        Job &job = *next;
        if (job.close) {
            session.close();
            job.run(session);
            break;
        }
        if (!session.isOpen()) {
            try {
                openAndMigrate(session);
            } catch (...) {
                // The statement that triggered the open fails with the cause; the next one tries again.
                job.fail(std::current_exception());
                continue;
            }
        }
        const bool ok = job.run(session);
        // Most jobs neither begin nor end a transaction: they leave the lock alone, so that a
        // caller queueing its next job right away never has to wait for it.
        if (!(job.opensTx && ok) && !job.endsTx)
            continue;
        std::lock_guard lock(_mutex);
        if (job.opensTx && ok) {
            _activeTx = job.opensTx;
            _activeOwner = job.owner;
            _activeSince = std::chrono::steady_clock::now();
        }
        if (job.endsTx) {
            _activeTx = 0;
            _activeOwner.clear();
        }
    }
    std::deque<Job> rest;
    {
        std::lock_guard lock(_mutex);
        _workerDone = true;
        rest.swap(_queue);
    }
    for (auto &job : rest) {
        if (job.close)
            job.run(session);
        else
            job.fail(std::make_exception_ptr(closedError()));
    }
}

int DatabaseConnection::addWatcher(TableSet tables, std::function<void()> onChange)
{
    if (_closing)
        return 0;
    const int id = ++_lastWatcherId;
    _watchers.emplace(id, Watcher{std::move(tables), std::move(onChange)});
    return id;
}

void DatabaseConnection::removeWatcher(int id)
{
    _watchers.erase(id);
}

void DatabaseConnection::notifyTablesUpdated(const TableSet &tables)
{
    if (tables.isEmpty())
        return;
    std::vector<int> hit;
    for (const auto &[id, w] : _watchers) {
        if (w.tables.intersects(tables))
            hit.push_back(id);
    }
    for (int id : hit) {
        auto it = _watchers.find(id);
        if (it != _watchers.end()) {
            auto fn = it->second.onChange; // the callback may remove its own watcher
            fn();
        }
    }
}

void DatabaseThread::endNow(DatabaseConnection *c)
{
    c->_closing = true;
    c->_watchers.clear();
    if (!c->_thread)
        return;
    bool closeQueued = false;
    for (;;) {
        std::deque<DatabaseConnection::Job> dropped;
        {
            std::lock_guard lock(c->_mutex);
            if (!c->_workerDone) {
                for (auto it = c->_queue.begin(); it != c->_queue.end();) {
                    if (it->close) {
                        ++it;
                        continue;
                    }
                    dropped.push_back(std::move(*it));
                    it = c->_queue.erase(it);
                }
                // The close goes next, past a transaction that waits for statements no one sends
                // any more (also one that the job under way begins).
                c->_activeTx = 0;
                c->_activeOwner.clear();
                if (!closeQueued) {
                    DatabaseConnection::Job close;
                    close.close = true;
                    close.run = [](SqliteSession &) { return true; };
                    close.fail = [](std::exception_ptr) {};
                    c->_queue.push_front(std::move(close));
                    closeQueued = true;
                }
                c->_wake.notify_all();
            }
        }
        for (auto &job : dropped)
            job.fail(std::make_exception_ptr(closedError()));
        if (c->_thread->wait(QDeadlineTimer(50)))
            break;
    }
    // The waiters hear of their ended jobs through the event loop, which does not run again as the
    // program quits: told here, they end now instead of staying suspended with all they hold. A
    // waiter told may issue another job (the next statement of its read, a read after a failure),
    // refused at once; Qt keeps what is posted while it delivers for its next round, so the rounds
    // go on until a chain that long has ended too (a round with nothing left costs nothing).
    QObject *context = c->callbackContext();
    if (context && context->thread() == QThread::currentThread()) {
        for (int round = 0; round < 64; ++round)
            QCoreApplication::sendPostedEvents(context, QEvent::MetaCall);
    }
}

void endAllDatabaseThreads()
{
    // A waiter told of its ended job may let go of the last hold on its connection, or on another
    // one still to be ended here: each is held while it is ended, and one already gone is skipped.
    std::vector<std::weak_ptr<DatabaseConnection>> connections;
    {
        auto &live = liveConnections();
        std::lock_guard lock(live.mutex);
        live.routineAdded = false;
        for (DatabaseConnection *connection : live.all)
            connections.push_back(connection->weak_from_this());
    }
    for (const std::weak_ptr<DatabaseConnection> &weak : connections) {
        if (const std::shared_ptr<DatabaseConnection> held = weak.lock())
            DatabaseThread::endNow(held.get());
    }
}

} // namespace velmora
