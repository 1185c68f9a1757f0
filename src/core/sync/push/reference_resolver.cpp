/*
 * Replaces local ids in a queued entry with the server ids stored on the rows they name.
 * reResolvePayload works in a fixed order: the record's own id, the top-level keys from
 * keyRulesFor, then cart lines, voucher lines and document items. Nested and top-level keys go
 * through swapInServerId, which relies on lookupServerId. The first reference without a server id
 * ends the walk with a reason instead of a payload, unless its rule lets the key be dropped.
 * resolveLocalPlaceholder does the same for an id inside the endpoint. The code only reads the
 * database, so an entry can be resolved again later.
 */
#include "core/sync/push/reference_resolver.h"
#include "core/platform/exception_text.h"

#include "core/platform/debug_log.h"
#include "core/sync/entities/sync_entity_registry.h"
#include "core/utils/entered_text.h"

#include <QRegularExpression>

#include <algorithm>
#include <QUrl>

#include <exception>
#include <map>
#include <vector>

namespace velmora {

namespace {

const QString kComponent = QStringLiteral("SyncEngine");

// Table key (the database object's accessor name) → table, from the entities' descriptions. Only
// these names ever reach the SQL.
const QHash<QString, QString> &tablesByKey()
{
    return SyncEntityRegistry::tablesByKey();
}

// The table of an entity type's record that its description names for the role (the record's own
// "id", a placeholder of the endpoint); empty for none.
QString describedTable(const QString &type, const char *SyncQueueType::*role)
{
    // An unknown type and a role its description leaves null both end as an empty name, which the
    // callers treat as "cannot be resolved".
    const SyncQueueType *described = SyncEntityRegistry::queueType(type);
    return described && described->*role ? QString::fromLatin1(described->*role) : QString();
}

// One top-level reference key: the table its value names, and what the reason says before the
// value (or, when `dropWhenMissing`, that the key is simply left out while unresolved).
struct KeyRule {
    // Held as a bare pointer, not a copy: it must outlive the rule, as the literals below do.
    const char *key;
    QString tableKey;
    QString reasonPrefix;
    bool dropWhenMissing = false;
};

// Builds the top-level rules in the order they are tried, which decides the reason reported when
// several references are missing. Most keys are listed whatever the type, since a key the payload
// lacks is simply passed over; the type matters where the same key can point to different tables
// or must not be resolved at all.
std::vector<KeyRule> keyRulesFor(const QString &type)
{
    std::vector<KeyRule> rules;
    const auto add = [&rules](const char *key, const QString &tableKey, const QString &prefix) {
        rules.push_back({key, tableKey, prefix});
    };
    // Gives the text before the id: keyed("brand_id", "brand") yields "brand_id brand UUID ", and
    // the caller adds the id and " not yet synced".
    const auto keyed = [](const char *key, const char *what) -> QString {
        return QString::fromUtf8(key) + QLatin1Char(' ') + QString::fromUtf8(what) + QStringLiteral(" UUID ");
    };
    for (const char *key : {"contact_id", "supplier_id", "admin_id", "user_id", "customer_id"})
        add(key, QStringLiteral("contacts"), keyed(key, "contact"));
    for (const char *key : {"account_id", "contra_account_id"})
        add(key, QStringLiteral("accounts"), keyed(key, "account"));
    // In an order the "type" member may hold an account's local id. Any value that does not look
    // like a UUID is left alone by swapInServerId, so an ordinary word in that member passes
    // unchanged.
    if (type == QLatin1String("order"))
        add("type", QStringLiteral("accounts"), QStringLiteral("type payment-account UUID "));
    const auto plain = [](const char *key) -> QString { return QString::fromUtf8(key) + QStringLiteral(" UUID "); };
    add("payment_account_id", QStringLiteral("accounts"), plain("payment_account_id"));
    add("original_order_id", QStringLiteral("orders"), plain("original_order_id"));
    // A refund's own order row is never pushed by itself, so it never gets a server id: the refund
    // names itself by its local id, and waiting for that id would hold the refund back for ever.
    if (type != QLatin1String("refund"))
        add("refund_order_id", QStringLiteral("orders"), plain("refund_order_id"));
    add("role_id", QStringLiteral("adminRoles"), plain("role_id"));
    add("product_id", QStringLiteral("products"), keyed("product_id", "product"));
    for (const char *key : {"from_unit_id", "to_unit_id", "unit_id", "primary_unit_id"})
        add(key, QStringLiteral("units"), keyed(key, "unit"));
    add("category_id", QStringLiteral("categories"), keyed("category_id", "category"));
    // parent_id points into the record's own kind of table, so the table follows from the type.
    // For a type not named here no rule is added at this point; a link in its field description
    // can still add one below.
    QString parentTable;
    if (type == QLatin1String("account"))
        parentTable = QStringLiteral("accounts");
    else if (type == QLatin1String("category") || type == QLatin1String("subcategory"))
        parentTable = QStringLiteral("categories");
    else if (type == QLatin1String("brand"))
        parentTable = QStringLiteral("brands");
    else if (type == QLatin1String("cost_center"))
        parentTable = QStringLiteral("costCenters");
    if (!parentTable.isEmpty())
        add("parent_id", parentTable, QStringLiteral("parent_id ") + parentTable + QStringLiteral(" UUID "));
    add("brand_id", QStringLiteral("brands"), keyed("brand_id", "brand"));
    // Pushed directly because add() leaves dropWhenMissing false. An unsynced cost centre does not
    // hold the record back: the key is removed and the rest is sent.
    rules.push_back({"cost_center_id", QStringLiteral("costCenters"), QString(), true});
    for (const char *key : {"currency_id", "pricing_currency_id"})
        add(key, QStringLiteral("currencies"), keyed(key, "currency"));
    for (const char *key : {"warehouse_id", "from_warehouse_id", "to_warehouse_id"})
        add(key, QStringLiteral("warehouses"), keyed(key, "warehouse"));
    if (type == QLatin1String("product_batch"))
        add("variant_id", QStringLiteral("productVariants"), QStringLiteral("product_batch variant_id UUID "));
    // A count names its line's variant, by its local id while the server does not know it.
    if (type == QLatin1String("stock_take_count"))
        add("variant_id", QStringLiteral("productVariants"), QStringLiteral("stock_take_count variant_id UUID "));
    add("employee_id", QStringLiteral("contacts"), keyed("employee_id", "employee"));
    // Here the table key doubles as the word in the reason, so a missing order reads "order_id
    // orders UUID ...".
    const std::pair<const char *, const char *> documents[] = {
        {"purchase_invoice_id", "purchaseInvoices"}, {"purchase_order_id", "purchaseOrders"},
        {"order_id", "orders"},                      {"voucher_id", "vouchers"},
        {"sales_return_id", "salesReturns"},         {"purchase_return_id", "purchaseReturns"},
        {"goods_received_note_id", "goodsReceivedNotes"}, {"stock_take_id", "stockTakes"},
        {"payroll_id", "payrolls"},                  {"stock_transfer_id", "stockTransfers"},
    };
    for (const auto &[key, tableKey] : documents)
        add(key, QString::fromUtf8(tableKey), keyed(key, tableKey));
    // The links the record's field description names that none of the rules above covers: each
    // waits for its record's server id, under every name it is sent by.
    if (const SyncRecordFields *fields = SyncEntityRegistry::recordFields(type)) {
        const QHash<QString, QString> &tables = SyncEntityRegistry::tablesByKey();
        for (const SyncRecordField &f : fields->fields) {
            if (f.kind != WireKind::Link || !f.linkTable || !f.wire)
                continue;
            // The description gives the SQL table name, while the rules carry table keys, so the
            // map is searched backwards by value. A table without a key gives an empty string and
            // the link gets no rule.
            const QString tableKey = tables.key(QString::fromLatin1(f.linkTable));
            if (tableKey.isEmpty())
                continue;
            std::vector<const char *> names{f.wire};
            names.insert(names.end(), f.sentAlso.begin(), f.sentAlso.end());
            for (const char *name : names) {
                // Compares the characters, not the pointers. A key that already has a rule keeps
                // it, with its table and its drop behaviour: cost_center_id stays droppable even
                // when the description also lists it as a link.
                const bool known = std::any_of(rules.begin(), rules.end(), [name](const KeyRule &r) { return qstrcmp(r.key, name) == 0; });
                if (!known)
                    add(name, tableKey, keyed(name, f.linkTable));
            }
        }
    }
    return rules;
}

// A line key of a nested list: its table, the reason's name of the key, whether a miss is logged.
struct LineRule {
    const char *key;
    QString tableKey;
    bool logged = false;
    // As in KeyRule: the key is removed from the line and the line itself stays.
    bool dropWhenMissing = false;
};

// A server id as the payload sends it: a number when it is one, else text.
Json wireServerId(const QString &serverId)
{
    // "42" becomes the number 42; "ab12", or a numeral too large for 64 bits, fails the conversion
    // and stays text.
    bool ok = false;
    const qlonglong number = serverId.toLongLong(&ok);
    return ok ? Json(qint64(number)) : toJson(serverId);
}

void logUnresolved(const QString &type, const QString &where, const QString &value)
{
    debugLog(kComponent, QStringLiteral("[") + type + QStringLiteral("] ") + where + QStringLiteral(" unresolved → ") + value);
}

} // namespace

// A test of shape only: a string of exactly 36 characters with at least one hyphen. Numbers and
// short texts fail it, which is how ids that are already the server's are told from local ones
// without a query.
bool ReferenceResolver::looksLikeUuid(const Json &value)
{
    if (!value.is_string())
        return false;
    const QString text = jsonString(value);
    return text.size() == 36 && text.contains(QLatin1Char('-'));
}

// Both a null column and a stored text that enteredText turns down come out as none, so callers
// see a single "no server id yet" case.
std::optional<QString> ReferenceResolver::coerceServerId(const std::optional<QString> &stored)
{
    return stored ? enteredText(*stored) : std::nullopt;
}

// An unknown table key, a missing row, a row without a server id and a failed query all give none.
// The caller therefore defers the entry, or drops an optional key, in the same way for each; only
// the failed query leaves a trace in the debug output.
QCoro::Task<std::optional<QString>> ReferenceResolver::lookupServerId(std::shared_ptr<AppDatabase> db, QString tableKey,
                                                                      QString localId)
{
    // Looked up before any SQL is built: a table name cannot be bound as an argument, so it has to
    // come from the fixed map. The local id is bound.
    const auto table = tablesByKey().constFind(tableKey);
    if (table == tablesByKey().constEnd())
        co_return std::nullopt;
    try {
        // The table name comes from the descriptions, never from the entry.
        auto select = db->customSelect(QStringLiteral("SELECT server_id FROM ") + *table
                                           + QStringLiteral(" WHERE id = ? LIMIT 1"),
                                       {localId})
                          .getSingleOrNull();
        const std::optional<QueryRow> row = co_await select;
        if (!row)
            co_return std::nullopt;
        co_return coerceServerId(row->readNullable<QString>(u"server_id"));
    } catch (...) {
        debugLog(QStringLiteral("SyncEngine._lookupServerId [") + tableKey + QLatin1Char('/') + localId + QLatin1Char(']'),
                 exceptionText(std::current_exception()));
    }
    co_return std::nullopt;
}

namespace {

// Puts the server's id in place of the local id that the member `key` of `holder` holds. Yields
// that local id when the server has none for it yet; none when the member was replaced or holds
// no local id at all.
QCoro::Task<std::optional<QString>> swapInServerId(std::shared_ptr<AppDatabase> db, Json &holder, const char *key,
                                                   QString tableKey)
{
    // The presence test comes first because indexing a non-const object with a missing key would
    // add that key to the payload.
    if (!holder.contains(key) || !ReferenceResolver::looksLikeUuid(holder[key]))
        co_return std::nullopt;
    const QString value = jsonString(holder[key]);
    auto lookup = ReferenceResolver::lookupServerId(db, tableKey, value);
    const std::optional<QString> serverId = co_await lookup;
    // The member is left untouched here, so the caller still has the choice between erasing it and
    // giving up the payload.
    if (!serverId)
        co_return value;
    // Once replaced by a number, the member no longer looks like a UUID, so a later pass over the
    // same payload leaves it alone.
    holder[key] = wireServerId(*serverId);
    co_return std::nullopt;
}

} // namespace

// Yields either the payload ready to send or a reason for waiting, never a half-resolved payload.
// The payload is taken by value, so replacements made before a missing reference is found are lost
// with the local copy and the next attempt starts again from what the queue holds.
QCoro::Task<ReferenceResolution> ReferenceResolver::reResolvePayload(std::shared_ptr<AppDatabase> db, QString type,
                                                                     Json payload)
{
    ReferenceResolution out;
    const auto unresolved = [&out](QString reason) {
        out.payload.reset();
        out.failure = std::move(reason);
    };
    // A payload that is a list or a bare value has no keys to resolve and passes through
    // unchanged.
    if (!payload.is_object()) {
        out.payload = std::move(payload);
        co_return out;
    }

    // The record's own id.
    if (payload.contains("id") && looksLikeUuid(payload["id"])
        && !(type == QLatin1String("product_variant") && payload.contains("local_id"))) {
        const QString value = jsonString(payload["id"]);
        const QString reason = QStringLiteral("top-level id UUID ") + value + QStringLiteral(" not yet synced");
        const QString ownTable = describedTable(type, &SyncQueueType::ownIdTable);
        // Without a described table there is nowhere to look the id up, so the record waits with
        // the same reason as one whose row has no server id.
        if (ownTable.isEmpty()) {
            unresolved(reason);
            co_return out;
        }
        // lookupServerId takes a table key, so the table name is turned back into its key. A name
        // outside the map gives an empty key, and the lookup then finds nothing.
        auto lookup = lookupServerId(db, tablesByKey().key(ownTable), value);
        const std::optional<QString> serverId = co_await lookup;
        if (!serverId) {
            unresolved(reason);
            co_return out;
        }
        payload["id"] = wireServerId(*serverId);
    }

    // Also runs for keys the payload does not have; these cost no query, as swapInServerId returns
    // before the lookup.
    for (const KeyRule &rule : keyRulesFor(type)) {
        auto swap = swapInServerId(db, payload, rule.key, rule.tableKey);
        const std::optional<QString> missing = co_await swap;
        if (!missing)
            continue;
        if (rule.dropWhenMissing) {
            payload.erase(rule.key);
        } else {
            unresolved(rule.reasonPrefix + *missing + QStringLiteral(" not yet synced"));
            co_return out;
        }
    }

    // Cart lines of a sale.
    if (payload.contains("cart") && payload["cart"].is_array()) {
        // In a cart line the product is named by "id", not by "product_id" as in document items.
        // None of these keys may be dropped, so one missing product, variant, unit or warehouse
        // holds the whole sale back.
        const LineRule rules[] = {{"id", QStringLiteral("products"), true},
                                  {"variant_id", QStringLiteral("productVariants"), false},
                                  {"unit_id", QStringLiteral("units"), false},
                                  {"warehouse_id", QStringLiteral("warehouses"), true}};
        for (size_t i = 0; i < payload["cart"].size(); ++i) {
            if (!payload["cart"][i].is_object())
                continue;
            for (const LineRule &rule : rules) {
                auto swap = swapInServerId(db, payload["cart"][i], rule.key, rule.tableKey);
                const std::optional<QString> missing = co_await swap;
                if (!missing)
                    continue;
                // The position counts from zero: a missing unit on the second line reads
                // "cart[1].unit_id UUID ... not yet synced".
                const QString where = QStringLiteral("cart[") + QString::number(i) + QStringLiteral("].")
                                    + QString::fromUtf8(rule.key);
                const QString what = rule.tableKey == QLatin1String("products") ? QStringLiteral(" product UUID ")
                                                                                 : QStringLiteral(" UUID ");
                unresolved(where + what + *missing + QStringLiteral(" not yet synced"));
                if (rule.logged)
                    logUnresolved(type, where, *missing);
                co_return out;
            }
        }
    }

    // Voucher lines and the lines of a change.
    for (const char *name : {"lines", "change_lines"}) {
        if (!payload.contains(name) || !payload[name].is_array())
            continue;
        // The cost centre is required here, unlike at the top level and in items: a line whose
        // cost centre has no server id defers the whole entry.
        const LineRule rules[] = {{"currency_id", QStringLiteral("currencies")},
                                  {"account_id", QStringLiteral("accounts")},
                                  {"cost_center_id", QStringLiteral("costCenters")}};
        for (size_t i = 0; i < payload[name].size(); ++i) {
            if (!payload[name][i].is_object())
                continue;
            for (const LineRule &rule : rules) {
                auto swap = swapInServerId(db, payload[name][i], rule.key, rule.tableKey);
                const std::optional<QString> missing = co_await swap;
                if (missing) {
                    unresolved(QString::fromUtf8(name) + QLatin1Char('[') + QString::number(i) + QStringLiteral("].")
                               + QString::fromUtf8(rule.key) + QStringLiteral(" UUID ") + *missing
                               + QStringLiteral(" not yet synced"));
                    co_return out;
                }
            }
        }
    }

    // Document lines: references resolved, lines without a usable product dropped.
    if (payload.contains("items") && payload["items"].is_array()) {
        // Only cost_center_id has dropWhenMissing set, the fourth value; each other key defers the
        // entry when its server id is missing.
        const LineRule rules[] = {{"account_id", QStringLiteral("accounts"), true},
                                  {"product_id", QStringLiteral("products"), true},
                                  {"variant_id", QStringLiteral("productVariants"), true},
                                  {"cost_center_id", QStringLiteral("costCenters"), false, true},
                                  {"warehouse_id", QStringLiteral("warehouses"), true},
                                  {"unit_id", QStringLiteral("units"), true},
                                  {"currency_id", QStringLiteral("currencies"), false}};
        const size_t before = payload["items"].size();
        // Lines are marked now and removed after the loop. Erasing them here would shift the
        // indices, and the positions given in reasons and debug output would no longer match the
        // queued payload.
        std::vector<bool> drop(before, false);
        for (size_t i = 0; i < before; ++i) {
            if (payload["items"][i].is_null()) {
                drop[i] = true;
                continue;
            }
            // A line that is neither null nor an object is not checked and is kept as it stands.
            if (!payload["items"][i].is_object())
                continue;
            for (const LineRule &rule : rules) {
                auto swap = swapInServerId(db, payload["items"][i], rule.key, rule.tableKey);
                const std::optional<QString> missing = co_await swap;
                if (!missing)
                    continue;
                if (rule.dropWhenMissing) {
                    payload["items"][i].erase(rule.key);
                    // Goes on with the line's remaining keys; only this one member is gone.
                    continue;
                }
                const QString where = QStringLiteral("items[") + QString::number(i) + QStringLiteral("].")
                                    + QString::fromUtf8(rule.key);
                unresolved(where + QStringLiteral(" UUID ") + *missing + QStringLiteral(" not yet synced"));
                if (rule.logged)
                    logUnresolved(type, where, *missing);
                co_return out;
            }
            // Read after the swaps, so a resolved product is seen with its server id. A line
            // without product_id yields a null value, which is not a string, and the line is kept.
            const Json &product = payload["items"][i].contains("product_id") ? payload["items"][i]["product_id"] : Json();
            if (product.is_string()) {
                const QString trimmed = jsonString(product).trimmed();
                bool numeral = false;
                trimmed.toLongLong(&numeral);
                // Applies to text values only; a JSON number is kept unchecked. "17" is kept as a
                // numeral, while "", "  " and "12abc" mark the line to be dropped.
                if (trimmed.isEmpty() || (!looksLikeUuid(product) && !numeral)) {
                    drop[i] = true;
                    debugLog(kComponent, QStringLiteral("[") + type + QStringLiteral("] items[") + QString::number(i)
                                             + QStringLiteral("] has invalid product_id (") + jsonString(product)
                                             + QStringLiteral("), will be dropped"));
                }
            }
        }
        // Copies the unmarked lines in their original order. With three lines of which the second
        // is null, the first and third remain as items 0 and 1.
        Json kept = Json::array();
        for (size_t i = 0; i < before; ++i) {
            if (!drop[i])
                kept.push_back(payload["items"][i]);
        }
        payload["items"] = std::move(kept);
        // Tells a list emptied by the filter from one that was empty in the queue. An items list
        // that was already empty is sent as it is; a list such as [null] ends up empty and defers
        // the entry.
        if (before > 0 && payload["items"].empty()) {
            unresolved(QStringLiteral("all items stripped (empty product_id) — payload corrupt"));
            debugLog(kComponent, QStringLiteral("[") + type
                                     + QStringLiteral("] ALL items stripped → deferring push to avoid data-destroying 422"));
            co_return out;
        }
    }

    // Reached only when no required reference was missing; this is where the changed copy becomes
    // the result.
    out.payload = std::move(payload);
    co_return out;
}

// Returns the endpoint unchanged when it holds no placeholder, the endpoint with the server id
// filled in when the row has one, and none when the entry must wait. A type without a placeholder
// table, a missing row, an empty server id and a failed query all count as waiting.
QCoro::Task<std::optional<QString>> ReferenceResolver::resolveLocalPlaceholder(std::shared_ptr<AppDatabase> db,
                                                                               QString endpoint, QString entityType)
{
    // The captured part is the 36-character local id alone; the whole match, with "%LOCAL_" and
    // the closing "%", is what gets replaced.
    static const QRegularExpression kPlaceholder(QStringLiteral("%LOCAL_([0-9a-f-]{36})%"));
    const QRegularExpressionMatch match = kPlaceholder.match(endpoint);
    if (!match.hasMatch())
        co_return endpoint;
    const QString table = describedTable(entityType, &SyncQueueType::placeholderTable);
    if (table.isEmpty())
        co_return std::nullopt;
    const QString localId = match.captured(1);
    try {
        // The table name comes from the descriptions, never from the entry.
        auto select = db->customSelect(QStringLiteral("SELECT server_id FROM ") + table
                                           + QStringLiteral(" WHERE id = ? LIMIT 1"),
                                       {localId})
                          .getSingleOrNull();
        const std::optional<QueryRow> row = co_await select;
        // A missing row and a null column both become none here, and the test below adds the empty
        // text, which would otherwise leave an empty path segment.
        const std::optional<QString> serverId = row ? row->readNullable<QString>(u"server_id") : std::nullopt;
        if (!serverId || serverId->isEmpty())
            co_return std::nullopt;
        // A server id is the server's own text: encoded, it stays one path segment whatever it
        // holds ("/", "?", "#").
        QString resolved = endpoint;
        // Replaces each occurrence of this exact placeholder. A server id "A/7" goes in as
        // "A%2F7".
        resolved.replace(match.captured(0), QString::fromLatin1(QUrl::toPercentEncoding(*serverId)));
        co_return resolved;
    } catch (...) {
        debugLog(QStringLiteral("_resolveLocalPlaceholder lookup failed"), exceptionText(std::current_exception()));
    }
    co_return std::nullopt;
}

} // namespace velmora
