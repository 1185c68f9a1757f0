// The product variants: one request, all rows in one transaction. A variant whose product is not
// here yet waits, and the cursor stays below the oldest waiting variant so that it comes again once
// its product has been pulled. A server variant adopts the variant made here for the same product
// with the same name; a variant made here that still duplicates a server-linked one afterwards is
// merged into it, its sale lines, stock and queued changes with it.
#include "core/sync/pull/service/entity_pull_service.h"
#include "core/sync/pull/frames/entity_pull_support.h"
#include "core/sync/pull/frames/unsent_local_work.h"
#include "core/sync/pull/service/pull_lists.h"

#include "core/platform/debug_channel.h"
#include "core/sync/entities/record_fields.h"
#include "core/platform/exception_text.h"
#include "core/sync/pull/entities/product_merge.h"

#include <stdexcept>

namespace velmora {

namespace {

// A run sends one request with this limit and does not loop for a second page, so whatever the
// answer leaves out has to come with a later run, from the cursor this one leaves behind.
constexpr int kLimit = 200;

const DebugChannel log{QStringLiteral("DataSync")};

// Builds the key by which a variant without a server id is matched to one that has it: product
// "p1" and name "Red" give "p1|Red". Adoption and merging both use it, so they agree on what
// counts as the same variant. The name is compared exactly, case and spaces included, and the
// product id is the local one, not the server's.
QString orphanKey(const QString &productId, const QString &name)
{
    return productId + QLatin1Char('|') + name;
}

// Shared between the pull and its transaction: the pull fills the orphans, the held ids and the
// time beforehand, storeVariants adds the counts and the waiting rows, and the pull reads those
// afterwards to log and to place the cursor.
struct VariantRun {
    QHash<QString, QString> orphans; // product id | name → a variant made here
    QSet<QString> held;              // local ids whose quantity stays
    QDateTime now;
    int stored = 0;
    // Rows whose variant has an unsent local change land here too. Their number and their oldest
    // time decide how far the cursor may move.
    std::vector<Json> waiting; // rows whose product is not local yet
    int withoutId = 0;
};

// Turns a server row into columns, without a local id or creation time: those belong to an insert
// alone, so the same result can also update an existing variant.
ProductVariantsCompanion mappedColumns(const Json &row, const QString &serverId, const QString &productId, const QDateTime &now)
{
    ProductVariantsCompanion c;
    c.serverId = std::optional<QString>(serverId);
    c.productId = productId;
    // The fields as described: one the answer lacks (a variant's "status" too) keeps the device's
    // value.
    recordFields::read(WireRow(row), c);
    // The full path wins over the plain "image", which is read only when the row gives no full
    // path.
    std::optional<QString> image = EntityPullService::_str(row, "image_fullpath");
    c.image = image ? image : EntityPullService::_str(row, "image");
    const auto attributes = row.find("variant_attributes");
    // A missing value and a null are treated alike. A string is stored as it came, without a
    // second layer of quotes, and any other value, such as {"size":"M"}, is stored as its JSON
    // text.
    if (attributes == row.end() || attributes->is_null())
        c.variantAttributes = std::optional<QString>();
    else if (attributes->is_string())
        c.variantAttributes = std::optional<QString>(jsonString(*attributes));
    else
        c.variantAttributes = std::optional<QString>(toJsonText(*attributes));
    EntityPullService::_markSynced(c, row, now);
    return c;
}

// Writes each row by the first way that works: update the variant the id cache names, else adopt
// an orphan with the same product and name, else insert a new one. Both id caches must be filled
// before the transaction starts, since parents and known variants are looked up there only. Errors
// are not caught here, so a failing statement ends the whole page and not just its row.
QCoro::Task<void> storeVariants(Transaction tx, std::shared_ptr<EntityPullService> s, std::shared_ptr<AppDatabase> db,
                                std::shared_ptr<VariantRun> run, Json list)
{
    IdCache &variants = s->idCache(IdCacheKind::Variant);
    const IdCache &products = s->idCache(IdCacheKind::Product);
    auto unsentRead = UnsentLocalWork::ofTable(tx, QStringLiteral("product_variants"));
    const QSet<QString> unsent = co_await unsentRead;
    // Read in the page's transaction, which a sale's local write cannot overlap (StockInFlight).
    run->held.unite(db->stockInFlight().products());
    // A variant whose change is not sent yet is neither written nor adopted: it waits, and holds
    // the cursor below it, as one whose product is not here yet does.
    const auto heldForLocalWork = [&](const Json &row, const QString &serverId, const QString &localId) {
        // False lets the caller write the row. True means the row has already been put among the
        // waiting ones, and the caller must go on to the next without touching the variant.
        if (!unsent.contains(localId))
            return false;
        UnsentLocalWork::noteHeldBack(QStringLiteral("syncProductVariants"), serverId, localId);
        run->waiting.push_back(row);
        return true;
    };
    for (const Json &row : list) {
        if (!row.is_object())
            continue;
        const QString serverId = EntityPullService::_serverIdOf(row);
        // The text "null" stands for a missing id. Such a row is counted for the log but does not
        // wait, so it cannot hold the cursor back.
        if (serverId == QLatin1String("null")) {
            ++run->withoutId;
            continue;
        }
        // A row without a product id is looked up as "null" and takes the same path as one whose
        // product is unknown.
        const QString productServerId =
            row.contains("product_id") ? EntityPullService::_textForm(row["product_id"]).value_or(QStringLiteral("null")) : QStringLiteral("null");
        const auto product = products.constFind(productServerId);
        if (product == products.constEnd()) {
            log(QStringLiteral("variant ") + serverId + QStringLiteral(" skipped - parent product ") + productServerId
                + QStringLiteral(" not found"));
            run->waiting.push_back(row);
            continue;
        }
        ProductVariantsCompanion columns = mappedColumns(row, serverId, *product, run->now);
        // This copy serves the updates. The insert below adds an id and a creation time to the
        // other one, and those must not overwrite what an existing variant has.
        ProductVariantsCompanion kept = columns;
        // Takes the columns by value, so clearing the quantity for one id leaves them whole for a
        // second attempt under another. An unset column is left out of the update, and the
        // device's stock figure stays. The insert does not pass through here: a new variant takes
        // the server's quantity.
        const auto protect = [&run](const QString &id, ProductVariantsCompanion c) {
            if (run->held.contains(id))
                c.quantity = {};
            return c;
        };

        std::optional<QString> localId;
        if (const auto cached = variants.constFind(serverId); cached != variants.constEnd()) {
            if (heldForLocalWork(row, serverId, *cached))
                continue;
            auto update = updateRowById(tx, &db->productVariants(), *cached, protect(*cached, kept));
            // An entry whose row has gone since falls through to the lookups below.
            if (co_await update > 0)
                localId = *cached;
        }
        if (!localId) {
            const auto orphan = run->orphans.constFind(orphanKey(*product, columns.name.valueOr(QString())));
            // The unsent check is repeated because the orphan is a different local row from the
            // one the cache named.
            if (orphan != run->orphans.constEnd() && heldForLocalWork(row, serverId, *orphan))
                continue;
            if (orphan != run->orphans.constEnd()) {
                log(QStringLiteral("variant ") + serverId + QStringLiteral(" matched orphan by name \"") + columns.name.valueOr(QString())
                    + QLatin1Char('"'));
                // The columns carry the server id, so this update is also what links the orphan to
                // the server's variant.
                auto update = updateRowById(tx, &db->productVariants(), *orphan, protect(*orphan, kept));
                if (co_await update > 0)
                    localId = *orphan;
            }
        }
        if (!localId) {
            const QString id = s->_newLocalId(IdCacheKind::Variant, serverId);
            columns.id = id;
            columns.createdAt = run->now;
            // An insert has no earlier name to keep, so a row without one gets an empty name.
            if (!columns.name.present())
                columns.name = QString();
            auto insert = tx.into(db->productVariants()).insert(columns);
            co_await insert;
            localId = id;
        }
        // Recorded at once, so that a second row with the same server id in this list updates the
        // variant instead of inserting it again. It also replaces a cache entry whose row was
        // gone.
        variants.insert(serverId, *localId);
        ++run->stored;
    }
}

// Variants made here that duplicate a server-linked variant of the same product and name are
// merged into it.
QCoro::Task<int> mergeOrphanDuplicates(std::shared_ptr<AppDatabase> db)
{
    // The table is read afresh because the transaction may have linked some orphans by now. The
    // rowid order settles which linked variant is kept when several share a key.
    auto read = db->customSelect(QStringLiteral("SELECT id, server_id, product_id, name FROM product_variants ORDER BY rowid")).get();
    const std::vector<QueryRow> rows = co_await read;
    QHash<QString, QString> linked;
    for (const QueryRow &row : rows) {
        if (!row.at(1).isNull()) {
            const QString key = orphanKey(row.read<QString>(u"product_id"), row.read<QString>(u"name"));
            // The first linked variant of a key stays; a plain insert would replace it with the
            // last.
            if (!linked.contains(key))
                linked.insert(key, row.read<QString>(u"id"));
        }
    }
    int merged = 0;
    for (const QueryRow &row : rows) {
        if (!row.at(1).isNull())
            continue;
        const auto kept = linked.constFind(orphanKey(row.read<QString>(u"product_id"), row.read<QString>(u"name")));
        if (kept == linked.constEnd())
            continue;
        const QString removed = row.read<QString>(u"id");
        // Each merge has its own catch, so one that fails is logged, leaves its orphan uncounted,
        // and the others still run.
        try {
            auto merge = ProductMerge::mergeVariantInto(*db, removed, *kept);
            co_await merge;
            ++merged;
        } catch (...) {
            log(QStringLiteral("orphan variant ") + removed + QStringLiteral(" not merged: ") + exceptionText(std::current_exception()));
        }
    }
    co_return merged;
}

} // namespace

// Runs in a fixed order: request, store, merge, and only then the cursor. An exception on the way
// leaves the cursor where it was, so the same rows are asked for again. An HTTP failure is logged
// and ends the run quietly, while other errors reach the caller.
QCoro::Task<void> EntityPullService::syncProductVariantsIn(PullRun call)
{
    auto self = shared_from_this();
    auto read = cursors()->get(QStringLiteral("product_variants"));
    const std::optional<QString> cursor = co_await read;
    // Needed before the rows are stored: with an empty product cache every variant would look as
    // if its parent were missing.
    auto products = _ensureIdCache(IdCacheKind::Product);
    co_await products;

    const PullList source = PullLists::named(QStringLiteral("product_variants"));
    HttpQuery query{{QStringLiteral("limit"), QString::number(kLimit)}};
    if (cursor)
        query.append({QStringLiteral("updated_since"), *cursor});
    HttpResponse answer;
    try {
        auto send = _get(source.path, query, call);
        answer = co_await send;
    } catch (const HttpException &) {
        log(QStringLiteral("variant sync failed: ") + exceptionText(std::current_exception()));
        co_return;
    }
    const Json &body = answer.data;
    if (!_answerIsObject(answer, source.path))
        co_return;
    std::optional<QString> serverTime;
    if (const auto time = body.find("server_time"); time != body.end())
        serverTime = _textForm(*time);
    Json list = Json::array();
    // A missing or null list counts as empty; any other value that is not a list is an error.
    if (const auto variants = body.find(source.keys.front().toStdString()); variants != body.end() && !variants->is_null()) {
        if (!variants->is_array())
            throw std::runtime_error("product variants: \"variants\" is not a list");
        list = *variants;
    }

    if (list.empty()) {
        // The server's time is used only when there are no rows. Otherwise the cursor is worked
        // out from the rows' own times.
        if (serverTime) {
            auto touch = cursors()->touch(QStringLiteral("product_variants"), serverTime);
            co_await touch;
        }
        log(QStringLiteral("product variants sync complete (0 items)"));
        co_return;
    }

    std::shared_ptr<AppDatabase> database = db();
    auto run = std::make_shared<VariantRun>();
    auto localRead = database->customSelect(QStringLiteral("SELECT id, server_id, product_id, name FROM product_variants")).get();
    const std::vector<QueryRow> local = co_await localRead;
    for (const QueryRow &row : local) {
        const QString id = row.read<QString>(u"id");
        // One read serves both lookups: variants without a server id become candidates for
        // adoption, the rest fill the id cache.
        if (row.at(1).isNull())
            run->orphans.insert(orphanKey(row.read<QString>(u"product_id"), row.read<QString>(u"name")), id);
        else
            idCache(IdCacheKind::Variant).insert(idText(row.at(1)), id);
    }
    auto held = _heldByUnsyncedOrders(*database, QStringLiteral("variant_id"));
    run->held = co_await held;
    run->now = clock()->now().toLocalTime();

    auto store = database->transaction("DataSyncService.syncProductVariants", &storeVariants, self, database, run, list);
    co_await store;

    if (run->withoutId > 0)
        log(QStringLiteral("/product-variant/list: ") + QString::number(run->withoutId) + QStringLiteral(" row(s) without an \"id\" skipped"));

    // Has to follow the transaction, so that an orphan adopted there already counts as linked and
    // is not merged away.
    auto clean = mergeOrphanDuplicates(database);
    const int cleaned = co_await clean;
    if (cleaned > 0)
        log(QStringLiteral("cleaned ") + QString::number(cleaned) + QStringLiteral(" orphan variant duplicates"));

    std::vector<Json> rows;
    std::vector<QString> times;
    for (const Json &row : list) {
        rows.push_back(row);
        if (std::optional<QString> time = _rowTime(row))
            times.push_back(std::move(*time));
    }
    CursorAdvance advance;
    advance.previous = cursor;
    advance.candidate = _maxUpdatedAt(rows, cursor);
    advance.pinned = true;
    advance.skipped = int(run->waiting.size());
    advance.pinnedAt = _minUpdatedAt(run->waiting);
    // With rows at 10:00, 10:05 and 10:10 of which the second waits, the pin is 10:05 and the
    // newest time before it is 10:00, a place from which the waiting row is still ahead.
    if (advance.pinnedAt)
        advance.beforePinned = _newestBefore(times, *advance.pinnedAt);
    advance.rows = run->stored;
    auto touch = _advanceCursor(QStringLiteral("product_variants"), advance);
    co_await touch;
    log(QStringLiteral("synced ") + QString::number(run->stored) + QLatin1Char('/') + QString::number(list.size())
        + QStringLiteral(" product variants (") + QString::number(run->waiting.size()) + QStringLiteral(" pinned)"));
}

} // namespace velmora
