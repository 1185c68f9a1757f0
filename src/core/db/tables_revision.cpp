#include "core/db/tables_revision.h"

#include "core/db/connection.h"

namespace velmora {

TablesRevision::TablesRevision(std::shared_ptr<AppDatabase> database, std::shared_ptr<Clock> clock, TableSet tables)
    : StateNotifier<int>(0)
    , _connection(database ? database->connection() : nullptr)
    , _quiet(std::make_unique<ClockTimer>(std::move(clock)))
{
    _quiet->setSingleShot(true);
    _quiet->setInterval(kQuiet);
    QObject::connect(_quiet.get(), &ClockTimer::timeout, _quiet.get(), [this] { setState(state() + 1); });
    if (_connection)
        _watcher = _connection->addWatcher(std::move(tables), [this] { _changed(); });
}

TablesRevision::~TablesRevision()
{
    if (_connection && _watcher)
        _connection->removeWatcher(_watcher);
}

void TablesRevision::_changed()
{
    // Each write pushes the count back until the writes stop, but a steady trickle of them does
    // not hold it back for longer than kLongest.
    const qint64 now = _quiet->clock()->nowMs();
    if (!_quiet->isActive())
        _burstStartMs = now;
    if (now - _burstStartMs < kLongest.count())
        _quiet->start();
}

} // namespace velmora
