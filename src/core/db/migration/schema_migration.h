#pragma once

// The schema of the database file beyond the typed tables, and the way an older file is brought to
// the current version. A new file gets the typed tables first (in creation order) and then
// `createSqlTextParts`; a file of an older version runs `onUpgrade`, one numbered step after
// another. Both are attached to the database object through MigrationHooks when the program loads.
//
// The routines (`_ensure…`, `_dedupeAndIndex`) are shared by creation and upgrade. Each may run on
// a schema that already has what it makes: columns are added only when the table lacks them and
// indexes are made IF NOT EXISTS, so running a routine twice changes nothing.

#include "core/db/connection.h"

#include <span>
#include <vector>

namespace velmora {

class SchemaMigration {
public:
    // A child table's SQL name and its column that holds the local id of a parent row.
    struct ChildFk {
        const char *table;
        const char *column;
    };

    static constexpr int kTargetVersion = 59;

    // After every typed table of a new file exists: the columns, tables and indexes that only SQL
    // text makes, in one transaction.
    static void createSqlTextParts(Migrator &m);

    // Runs every step numbered above `from`, in run order. Each step is one transaction that also
    // records the version reached, so an upgrade stopped by a failure or by the program's end goes
    // on from the last completed step at the next open. A failing unguarded step throws (the file
    // then opens at the next attempt from the same place).
    static void onUpgrade(Migrator &m, int from, int to);

    // The numbers of the steps in the order they run (44 after 45 and 46; no 56).
    static std::vector<int> stepOrder();
    // The version a file holds once the given steps ran: the highest V with every step up to V done.
    static int versionAfter(int from, const std::vector<int> &completed);

    // ---- routines ----
    static void _ensureOpeningInventoryTables(Migrator &m);
    static void _ensureNumberPoolTables(Migrator &m);
    static void _ensureRawOnlyTables(Migrator &m);
    static void _ensureDocumentWarehouseColumns(Migrator &m);
    static void _ensureLineWarehouseCurrencyColumns(Migrator &m);
    static void _ensureOrderLineWarehouseColumn(Migrator &m);
    static void _ensureItemBatchColumns(Migrator &m);
    static void _ensureSafeDeleteColumns(Migrator &m);
    static void _ensureIdempotencyKeyColumns(Migrator &m);
    static void _ensureRejectionColumns(Migrator &m);
    static void _ensureServerIdUniqueIndexes(Migrator &m);
    static void _ensureChildFkIndexes(Migrator &m);
    static void _ensureAccountingLinkColumns(Migrator &m);
    static void _ensureReturnVoucherLinkColumn(Migrator &m);
    static void _ensureProductSearchIndex(Migrator &m);
    static void _ensureVariantSearchIndex(Migrator &m);

    // At every open: the search indexes a file at the current version may lack, made when missing
    // (never by a schema step of their own). Never throws; a file where it fails opens all the same.
    static void ensureSearchIndexes(Migrator &m) noexcept;

    // Merges the rows of `table` that share a server id into the first inserted one, pointing every
    // listed child reference at it, then makes the table's unique server-id index. A removed row's
    // re-pointing and delete are one unit: when a reference cannot be moved the row stays.
    static void _dedupeAndIndex(Migrator &m, const char *table, std::span<const ChildFk> children);

    // Which of the rows that share a server id stays.
    enum class MergeSurvivor { firstInserted, changedLast };
    // The merge itself, without the index. Beyond the listed children it moves every other
    // reference the file holds to a removed row (queue entries and their local-id placeholders
    // among them), and of a document's lines it keeps one set.
    static void mergeSharedServerIds(Migrator &m, const char *table, std::span<const ChildFk> children,
                                     MergeSurvivor survivor);

    // One upgrade step by its number, without its transaction (the tests run single steps).
    static void runStep(Migrator &m, int step);

    // The fixed table lists of the routines, in their order.
    static std::span<const char *const> safeDeleteTables();
    static std::span<const char *const> idempotencyKeyTables();
    static std::span<const char *const> rejectionTables();
    static std::span<const char *const> serverIdIndexTables();
    static std::span<const char *const> documentWarehouseTables();
    static std::span<const ChildFk> childFkIndexPairs();
};

} // namespace velmora
