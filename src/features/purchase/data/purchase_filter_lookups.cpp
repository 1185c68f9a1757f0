/*
 * Reads id and name pairs for pick lists, and single names by id. The watching functions differ in
 * the SQL and table they pass to watchNamed, which runs the query again when that table changes
 * and hands the result to onRows through rowsOf. The suppliers list alone carries a condition. The
 * two single-name functions share nameIn, a one-time read that does not follow later changes.
 */
#include "features/purchase/data/purchase_filter_lookups.h"

#include "features/contacts/data/shown_contacts.h"

namespace velmora::PurchaseFilterLookups {

namespace {

// Relies on the column order of the SELECT: id first, name second. A value that is not text, such
// as a NULL name, becomes an empty string and its row stays, so the list keeps its length.
PurchaseFilterLookupRows rowsOf(const std::vector<QueryRow> &raw)
{
    PurchaseFilterLookupRows out;
    out.reserve(raw.size());
    for (const QueryRow &r : raw)
        out.push_back({r.at(0).isText() ? r.at(0).text() : QString(), r.at(1).isText() ? r.at(1).text() : QString()});
    return out;
}

// The table names are fixed here, never taken from a caller.
WatchSubscription watchNamed(const std::shared_ptr<AppDatabase> &db, const QString &sql, const QString &table,
                             PurchaseFilterLookupHandler onRows, WatchErrorHandler onError)
{
    auto query = db->customSelect(sql, {}, {table});
    return query.watch([onRows = std::move(onRows)](std::vector<QueryRow> raw) { onRows(rowsOf(raw)); }, std::move(onError));
}

// Every row of a table of named records.
WatchSubscription watchEveryNamed(const std::shared_ptr<AppDatabase> &db, const QString &table, PurchaseFilterLookupHandler onRows,
                                  WatchErrorHandler onError)
{
    return watchNamed(db, QStringLiteral("SELECT id, name FROM ") + table, table, std::move(onRows), std::move(onError));
}

// Takes its arguments by value because a suspended coroutine can outlive the caller's temporaries.
// A row whose name is NULL gives none, the same as a missing row.
QCoro::Task<std::optional<QString>> nameIn(std::shared_ptr<AppDatabase> db, QString sql, QString id)
{
    auto query = db->customSelect(sql, {id});
    const std::vector<QueryRow> rows = co_await query.get();
    if (rows.empty() || !rows.front().at(0).isText())
        co_return std::nullopt;
    co_return rows.front().at(0).text();
}

} // namespace

WatchSubscription watchSuppliers(std::shared_ptr<AppDatabase> db, PurchaseFilterLookupHandler onRows, WatchErrorHandler onError)
{
    // The text of shownContactSql() lands directly after AND, so it has to be a complete condition
    // by itself.
    return watchNamed(db, QStringLiteral("SELECT id, name FROM contacts WHERE is_supplier = 1 AND ") + shownContactSql(),
                      QStringLiteral("contacts"), std::move(onRows), std::move(onError));
}

WatchSubscription watchProducts(std::shared_ptr<AppDatabase> db, PurchaseFilterLookupHandler onRows, WatchErrorHandler onError)
{
    return watchEveryNamed(db, QStringLiteral("products"), std::move(onRows), std::move(onError));
}

WatchSubscription watchCategories(std::shared_ptr<AppDatabase> db, PurchaseFilterLookupHandler onRows, WatchErrorHandler onError)
{
    return watchEveryNamed(db, QStringLiteral("categories"), std::move(onRows), std::move(onError));
}

WatchSubscription watchBrands(std::shared_ptr<AppDatabase> db, PurchaseFilterLookupHandler onRows, WatchErrorHandler onError)
{
    return watchEveryNamed(db, QStringLiteral("brands"), std::move(onRows), std::move(onError));
}

WatchSubscription watchUnits(std::shared_ptr<AppDatabase> db, PurchaseFilterLookupHandler onRows, WatchErrorHandler onError)
{
    return watchEveryNamed(db, QStringLiteral("units"), std::move(onRows), std::move(onError));
}

QCoro::Task<std::optional<QString>> contactName(std::shared_ptr<AppDatabase> db, QString id)
{
    // There is no is_supplier test here, so a contact no longer marked as a supplier still gets
    // its name.
    return nameIn(std::move(db), QStringLiteral("SELECT name FROM contacts WHERE id = ?"), std::move(id));
}

QCoro::Task<std::optional<QString>> productName(std::shared_ptr<AppDatabase> db, QString id)
{
    return nameIn(std::move(db), QStringLiteral("SELECT name FROM products WHERE id = ?"), std::move(id));
}

} // namespace velmora::PurchaseFilterLookups
