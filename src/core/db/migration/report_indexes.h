#pragma once

// Indexes the reports and lists read by: approved vouchers by date, voucher lines by account,
// orders by the time they were made, returns of one status by date, active products by the time
// they were made. They belong to no schema version: every open makes those a file lacks, so
// a file written by an earlier program gains them without being relabelled, and a file where
// making one fails (a read-only copy, a full disk) opens all the same. An index changes no row.

#include "core/db/connection.h"

#include <QStringList>

namespace velmora {

struct ReportIndexes {
    // "CREATE INDEX IF NOT EXISTS …", one per index.
    static QStringList statements();
    // Makes each index it can; never throws.
    static void ensure(Migrator &m) noexcept;
};

} // namespace velmora
