/*
 * Stores presets through hand-written SQL and tells watchers when something changed. Each
 * operation first ensures the table exists, then runs its statement, and the writes end by calling
 * the change listeners. A watch is such a listener: it rereads its whole scope on every call,
 * whichever preset changed, and drops results that come too late. Operations that touch members
 * after a wait hold a shared pointer to the repository, so it must be owned by a shared_ptr.
 */
#include "shared/filters/saved_filters_repository.h"

#include "core/db/migration/raw_tables.h"
#include "core/db/sql_value.h"
#include "core/platform/uuid.h"

#include <QStringList>

namespace velmora {

namespace {

const QString kTable = QStringLiteral("saved_filters");

std::optional<QDateTime> asDate(const QueryRow &row, QStringView column)
{
    const auto seconds = row.readNullable<qint64>(column);
    if (!seconds)
        return std::nullopt;
    return dateTimeFromUnixSeconds(*seconds);
}

// Shared by the change listener, the reads in flight and the subscription's closing function.
// issued numbers the reads as they start; delivered is the ticket of the last one passed on.
struct WatchState {
    QString screenKey;
    std::optional<qint64> userServerId;
    std::function<void(std::vector<SavedFilter>)> onData;
    std::function<void(std::exception_ptr)> onError;
    bool active = true;
    quint64 issued = 0;
    quint64 delivered = 0;
};

QCoro::Task<void> refreshWatch(std::shared_ptr<SavedFiltersRepository> repository, std::shared_ptr<WatchState> state)
{
    // With reads 1 and 2 in flight, if 2 delivers first, delivered becomes 2 and read 1 is dropped
    // because 1 < 2.
    const quint64 ticket = ++state->issued;
    std::vector<SavedFilter> rows;
    std::exception_ptr failure;
    // The caller discards this task, so an exception that left it would reach nobody. It is kept
    // until after the check below, so a late failure is dropped just like a late list.
    try {
        auto read = repository->getAll(state->screenKey, state->userServerId);
        rows = co_await read;
    } catch (...) {
        failure = std::current_exception();
    }
    // Reads finish in the order they were issued; an older one never replaces a newer list.
    if (!state->active || ticket < state->delivered)
        co_return;
    state->delivered = ticket;
    if (failure) {
        if (state->onError)
            state->onError(failure);
    } else {
        state->onData(std::move(rows));
    }
}

} // namespace

SavedFiltersRepository::SavedFiltersRepository(std::shared_ptr<Database> db) : _db(std::move(db)) {}

SavedFiltersRepository::~SavedFiltersRepository() = default;

// Both statements run before every operation, so they must tolerate an existing table and index.
// The table comes first because the index refers to it. The caller must keep the repository alive,
// as _db is used again after the first wait.
QCoro::Task<void> SavedFiltersRepository::_ensureTable()
{
    const QString createTable = RawTables::savedFiltersCreate();
    auto table = _db->customStatement(createTable);
    co_await table;
    const QString createIndex = RawTables::savedFiltersScopeIndex();
    auto index = _db->customStatement(createIndex);
    co_await index;
}

QCoro::Task<QString> SavedFiltersRepository::create(QString screenKey, std::optional<qint64> userServerId, QString name,
                                                    QString filterJson, std::optional<qint64> iconCodePoint,
                                                    std::optional<qint64> colorValue)
{
    auto self = shared_from_this();
    auto ensure = _ensureTable();
    co_await ensure;
    const QString id = newUuidV4();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Ten values serve eleven columns, since last_used_at is a literal NULL in the statement. The
    // order must match the placeholders; now fills both created_at and updated_at.
    SqlArgs args{id, screenKey, SqlValue(userServerId), name, SqlValue(iconCodePoint), SqlValue(colorValue),
                 filterJson, 0, now, now};
    auto insert = _db->customUpdate(
        QStringLiteral("INSERT INTO saved_filters (id, screen_key, user_server_id, name, icon_code_point, color_value, "
                       " filter_json, is_pinned, last_used_at, created_at, updated_at) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, NULL, ?, ?)"),
        std::move(args), TableSet{kTable});
    co_await insert;
    // Called only once the insert has finished, so that the reads it starts can find the new row.
    _notifyChanged();
    co_return id;
}

QCoro::Task<std::vector<SavedFilter>> SavedFiltersRepository::getAll(QString screenKey, std::optional<qint64> userServerId)
{
    auto self = shared_from_this();
    auto ensure = _ensureTable();
    co_await ensure;
    // In SQL nothing equals NULL, so a missing user id is turned into -1 on both sides, and -1
    // must never be a real id. A preset never applied sorts as time 0, behind the applied ones.
    auto select = _db->customSelect(QStringLiteral("SELECT * FROM saved_filters "
                                                   "WHERE screen_key = ? AND COALESCE(user_server_id, -1) = ? "
                                                   "ORDER BY is_pinned DESC,   COALESCE(last_used_at, 0) DESC,   "
                                                   "created_at DESC"),
                                    {screenKey, userServerId.value_or(-1)}, TableSet{kTable});
    auto read = select.get();
    const auto rows = co_await read;
    std::vector<SavedFilter> out;
    out.reserve(rows.size());
    for (const auto &row : rows)
        out.push_back(mapRow(row));
    co_return out;
}

SavedFilter SavedFiltersRepository::mapRow(const QueryRow &row)
{
    SavedFilter f;
    f.id = row.read<QString>(u"id");
    f.name = row.read<QString>(u"name");
    f.iconCodePoint = row.readNullable<qint64>(u"icon_code_point");
    f.colorValue = row.readNullable<qint64>(u"color_value");
    // A NULL filter reads as an empty JSON object, and a NULL pin as unpinned.
    f.filterJson = row.readNullable<QString>(u"filter_json").value_or(QStringLiteral("{}"));
    f.isPinned = row.readNullable<qint64>(u"is_pinned").value_or(0) != 0;
    f.lastUsedAt = asDate(row, u"last_used_at");
    // Read so that a broken stored time fails the whole list, as the scope's order depends on it.
    (void)asDate(row, u"created_at");
    (void)asDate(row, u"updated_at");
    return f;
}

WatchSubscription SavedFiltersRepository::watch(QString screenKey, std::optional<qint64> userServerId,
                                                std::function<void(std::vector<SavedFilter>)> onData,
                                                std::function<void(std::exception_ptr)> onError)
{
    auto state = std::make_shared<WatchState>();
    state->screenKey = std::move(screenKey);
    state->userServerId = userServerId;
    state->onData = std::move(onData);
    state->onError = std::move(onError);
    // The repository stores the listener, so a strong pointer in it would keep the repository
    // alive through itself.
    std::weak_ptr<SavedFiltersRepository> weak = weak_from_this();
    auto refresh = [weak, state] {
        if (auto repository = weak.lock(); repository && state->active)
            refreshWatch(repository, state);
    };
    // Registered before the first read, so a change made while that read runs still triggers
    // another.
    const int id = addChangeListener(refresh);
    refresh();
    return WatchSubscription([weak, state, id] {
        // Removing the listener stops new reads only; this flag also silences one already in
        // flight.
        state->active = false;
        if (auto repository = weak.lock())
            repository->removeChangeListener(id);
    });
}

QCoro::Task<void> SavedFiltersRepository::update(QString id, std::optional<QString> name,
                                                 std::optional<qint64> iconCodePoint, std::optional<qint64> colorValue,
                                                 std::optional<bool> isPinned)
{
    auto self = shared_from_this();
    auto ensure = _ensureTable();
    co_await ensure;
    // parts and args grow in step, so each placeholder meets its value. A new name plus a pin
    // gives "name = ?, is_pinned = ?, updated_at = ..." with the name, 1 and then the id, which
    // comes last because WHERE does.
    QStringList parts;
    SqlArgs args;
    if (name) {
        parts << QStringLiteral("name = ?");
        args.emplace_back(*name);
    }
    if (iconCodePoint) {
        parts << QStringLiteral("icon_code_point = ?");
        args.emplace_back(*iconCodePoint);
    }
    if (colorValue) {
        parts << QStringLiteral("color_value = ?");
        args.emplace_back(*colorValue);
    }
    if (isPinned) {
        parts << QStringLiteral("is_pinned = ?");
        args.emplace_back(*isPinned ? 1 : 0);
    }
    // Must come before updated_at is appended, as the list is never empty after that.
    if (parts.isEmpty())
        co_return;
    parts << QStringLiteral("updated_at = strftime('%s','now')");
    args.emplace_back(id);
    const QString sql = QStringLiteral("UPDATE saved_filters SET ") + parts.join(QStringLiteral(", ")) +
                        QStringLiteral(" WHERE id = ?");
    auto write = _db->customUpdate(sql, std::move(args), TableSet{kTable});
    co_await write;
    _notifyChanged();
}

QCoro::Task<void> SavedFiltersRepository::togglePin(QString id, bool pinned)
{
    // update holds its own shared pointer, and nothing here uses the repository after the wait.
    auto task = update(std::move(id), std::nullopt, std::nullopt, std::nullopt, pinned);
    co_await task;
}

QCoro::Task<void> SavedFiltersRepository::touchLastUsed(QString id)
{
    auto self = shared_from_this();
    auto ensure = _ensureTable();
    co_await ensure;
    auto write = _db->customUpdate(
        QStringLiteral("UPDATE saved_filters SET last_used_at = strftime('%s','now') WHERE id = ?"), {id},
        TableSet{kTable});
    co_await write;
    // The time of last use decides the order of the list, so watchers must reread even though no
    // visible field was edited.
    _notifyChanged();
}

QCoro::Task<void> SavedFiltersRepository::remove(QString id)
{
    auto self = shared_from_this();
    auto ensure = _ensureTable();
    co_await ensure;
    auto write = _db->customUpdate(QStringLiteral("DELETE FROM saved_filters WHERE id = ?"), {id}, TableSet{kTable});
    co_await write;
    _notifyChanged();
}

int SavedFiltersRepository::addChangeListener(std::function<void()> listener)
{
    // Ids start at 1. After dispose an id is still handed out but nothing is stored, and erasing
    // that id later does nothing.
    const int id = ++_nextListenerId;
    if (!_closed)
        _listeners.emplace(id, std::move(listener));
    return id;
}

void SavedFiltersRepository::removeChangeListener(int id)
{
    _listeners.erase(id);
}

void SavedFiltersRepository::_notifyChanged()
{
    if (_closed)
        return;
    // A listener may add or remove listeners while it runs, which could invalidate iteration over
    // the live map. The lookup skips those removed during the pass, and ones added wait for the
    // next change.
    auto copy = _listeners;
    for (auto &[id, fn] : copy) {
        if (_listeners.count(id))
            fn();
    }
}

void SavedFiltersRepository::dispose()
{
    // A write still in flight completes, but its notification returns early. Clearing the map also
    // releases what the listeners captured.
    _closed = true;
    _listeners.clear();
}

} // namespace velmora
