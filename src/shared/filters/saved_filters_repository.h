#pragma once

// Saved filter presets in the table saved_filters, which exists only as SQL text. Presets belong to
// one screen and one user and never leave the device.

#include "core/db/app_database.h"
#include "shared/filters/saved_filter.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class SavedFiltersRepository : public std::enable_shared_from_this<SavedFiltersRepository> {
public:
    explicit SavedFiltersRepository(std::shared_ptr<Database> db);
    ~SavedFiltersRepository();
    SavedFiltersRepository(const SavedFiltersRepository &) = delete;
    SavedFiltersRepository &operator=(const SavedFiltersRepository &) = delete;

    // Inserts an unpinned, never-applied preset and yields its new id.
    QCoro::Task<QString> create(QString screenKey, std::optional<qint64> userServerId, QString name,
                                QString filterJson, std::optional<qint64> iconCodePoint = std::nullopt,
                                std::optional<qint64> colorValue = std::nullopt);
    // The scope's presets: pinned first, then the most recently applied, then the newest. A user id
    // of none is the scope of presets saved while no user was known.
    QCoro::Task<std::vector<SavedFilter>> getAll(QString screenKey, std::optional<qint64> userServerId);
    // Delivers the scope's presets now and again after every change to any preset, until the
    // subscription is closed. Reads that fail go to onError.
    [[nodiscard]] WatchSubscription watch(QString screenKey, std::optional<qint64> userServerId,
                                          std::function<void(std::vector<SavedFilter>)> onData,
                                          std::function<void(std::exception_ptr)> onError = {});
    // Changes the given parts and renews updated_at; with no part given it does nothing at all.
    QCoro::Task<void> update(QString id, std::optional<QString> name = std::nullopt,
                             std::optional<qint64> iconCodePoint = std::nullopt,
                             std::optional<qint64> colorValue = std::nullopt,
                             std::optional<bool> isPinned = std::nullopt);
    QCoro::Task<void> togglePin(QString id, bool pinned);
    // Records that the preset was applied now; updated_at stays as it was.
    QCoro::Task<void> touchLastUsed(QString id);
    QCoro::Task<void> remove(QString id);

    // The change stream: listeners are called after every change, with no data.
    int addChangeListener(std::function<void()> listener);
    void removeChangeListener(int id);
    // Closes the change stream; later changes reach no listener.
    void dispose();
    bool isDisposed() const { return _closed; }

    static SavedFilter mapRow(const QueryRow &row);

private:
    QCoro::Task<void> _ensureTable();
    void _notifyChanged();

    std::shared_ptr<Database> _db;
    std::map<int, std::function<void()>> _listeners;
    int _nextListenerId = 0;
    bool _closed = false;
};

} // namespace velmora
