#pragma once

// Work on the database done as a row of steps, each finished before the next begins: the tidying
// after a pull and the integrity sweep are such rows.

#include "core/db/app_database.h"

#include <QCoroTask>

#include <memory>
#include <vector>

namespace velmora {

using DatabaseStep = QCoro::Task<void> (*)(std::shared_ptr<AppDatabase>);

// Runs the steps on `db` in their order; a step that throws ends the row there, with its error.
// The steps are taken by value: the row outlives the call that starts it.
inline QCoro::Task<void> runInTurn(std::shared_ptr<AppDatabase> db, std::vector<DatabaseStep> steps)
{
    for (const DatabaseStep step : steps) {
        auto running = step(db);
        co_await running;
    }
}

} // namespace velmora
