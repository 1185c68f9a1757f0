#pragma once

// A count of the writes to some tables, moved on once each burst of them is over: what a list or a
// card that shows stored records watches, so that it reads them again when one is written, on this
// device or by a pull, a moment after the last write of the burst (a pull writes its pages in
// quick succession) and never later than kLongest into a steady trickle of them.

#include "core/db/app_database.h"
#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"

#include <chrono>
#include <memory>

namespace velmora {

class DatabaseConnection;

class TablesRevision : public StateNotifier<int> {
public:
    static constexpr std::chrono::milliseconds kQuiet{300};
    static constexpr std::chrono::milliseconds kLongest{2000};

    TablesRevision(std::shared_ptr<AppDatabase> database, std::shared_ptr<Clock> clock, TableSet tables);
    ~TablesRevision() override;

private:
    void _changed();
    std::shared_ptr<DatabaseConnection> _connection;
    int _watcher = 0;
    std::unique_ptr<ClockTimer> _quiet;
    qint64 _burstStartMs = 0;
};

} // namespace velmora
