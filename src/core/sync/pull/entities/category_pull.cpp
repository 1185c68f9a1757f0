// The category tree's own rules (core/sync/entities/categories.sync gives the rest of the category
// list): the list is stored first and linked afterwards, so a row may name a parent that comes
// later in the list. On a pull from scratch the roots the server no longer lists go with their
// direct children, but only once the whole list has come: a list cut at a page would otherwise take
// every root beyond it. Then the subcategories of every root are asked for (a pull of its own,
// here), and a category listed under a root is moved under it.
#include "core/sync/pull/frames/master_data_pull_frame.h"
#include "core/sync/entities/record_fields.h"
#include "core/sync/pull/service/pull_lists.h"

#include <algorithm>

namespace velmora {

namespace {

constexpr int kSubcategoryPageSize = 500;

// A root's subcategories. They take no version; the place among siblings and the image only where
// the answer carries them (the subcategory list may not), else the device's stay.
QCoro::Task<void> storeSubcategories(Transaction tx, std::shared_ptr<EntityPullService> s, std::shared_ptr<AppDatabase> db,
                                     std::vector<Json> rows, QString parentId)
{
    const QDateTime now = s->clock()->now().toLocalTime();
    std::vector<CategoriesCompanion> page;
    page.reserve(rows.size());
    IdCache &cache = s->idCache(IdCacheKind::Category);
    auto unsentRead = UnsentLocalWork::ofTable(tx, QStringLiteral("categories"));
    const QSet<QString> unsent = co_await unsentRead;
    for (const Json &row : rows) {
        const QString serverId = EntityPullService::_serverIdOf(row);
        const auto known = cache.constFind(serverId);
        // Read whole at every pull: one whose change is not sent yet is written at a later one.
        if (known != cache.constEnd() && unsent.contains(*known)) {
            UnsentLocalWork::noteHeldBack(QStringLiteral("syncSubcategories"), serverId, *known);
            continue;
        }
        const LocalizedNames names = EntityPullService::_localizedNames(row, "name");
        CategoriesCompanion c;
        c.id = known != cache.constEnd() ? *known : s->_newLocalId(IdCacheKind::Category, serverId);
        c.serverId = std::optional<QString>(serverId);
        c.name = EntityPullService::_englishName(row, names);
        c.nameAr = EntityPullService::_arabicName(row, names);
        c.active = true;
        c.synced = true;
        c.createdAt = now;
        c.parentId = std::optional<QString>(parentId);
        recordFields::read(WireRow(row), c);
        page.push_back(std::move(c));
    }
    CategoriesTable &categories = db->categories();
    // Matched by server id: an update keeps the row's id and created_at; a row the cache still
    // names but that has gone since is written anew under its id.
    auto upsert = tx.into(categories).upsertAll(page, {.insertOnly = {categories.createdAt}});
    co_await upsert;
}

std::optional<QString> parentServerId(const Json &row)
{
    const auto parent = row.find("parent_id");
    if (parent == row.end() || parent->is_null())
        return std::nullopt;
    if (parent->is_number() && parent->get<double>() == 0.0)
        return std::nullopt;
    const std::optional<QString> text = EntityPullService::_textForm(*parent);
    if (!text || *text == QLatin1String("0"))
        return std::nullopt;
    return text;
}

QCoro::Task<void> linkCategories(Transaction tx, std::shared_ptr<EntityPullService> s, std::vector<Json> rows)
{
    const IdCache &cache = s->idCache(IdCacheKind::Category);
    // A category held back for a change not sent yet keeps its parent too.
    auto unsentRead = UnsentLocalWork::ofTable(tx, QStringLiteral("categories"));
    const QSet<QString> unsent = co_await unsentRead;
    for (const Json &row : rows) {
        const auto local = cache.constFind(EntityPullService::_serverIdOf(row));
        if (local == cache.constEnd() || unsent.contains(*local))
            continue;
        std::optional<QString> parent;
        if (const std::optional<QString> parentServer = parentServerId(row)) {
            const auto found = cache.constFind(*parentServer);
            if (found != cache.constEnd())
                parent = *found;
        }
        SqlValue parentValue = parent ? SqlValue(*parent) : SqlValue();
        auto link = tx.customUpdate(QStringLiteral("UPDATE categories SET parent_id = ? WHERE id = ?"), {parentValue, *local},
                                    TableSet{"categories"});
        co_await link;
    }
}

// The roots the server did not list go, each with its direct children.
QCoro::Task<void> purgeRoots(Transaction tx, QSet<QString> seen)
{
    auto read = tx.customSelect(QStringLiteral("SELECT id, server_id FROM categories WHERE server_id IS NOT NULL AND parent_id IS NULL")).get();
    const std::vector<QueryRow> roots = co_await read;
    auto unsentRead = UnsentLocalWork::ofTable(tx, QStringLiteral("categories"));
    const QSet<QString> unsent = co_await unsentRead;
    for (const QueryRow &root : roots) {
        if (seen.contains(idText(root.at(1))))
            continue;
        const QString rootId = idText(root.at(0));
        // Unlisted, but what the device did to it (or to a child of it) is still on its way.
        if (unsent.contains(rootId))
            continue;
        auto childrenRead = tx.customSelect(QStringLiteral("SELECT id FROM categories WHERE parent_id = ?"), {root.at(0)}).get();
        const std::vector<QueryRow> childRows = co_await childrenRead;
        if (std::any_of(childRows.begin(), childRows.end(), [&unsent](const QueryRow &c) {
                return unsent.contains(idText(c.at(0)));
            }))
            continue;
        auto children = tx.customUpdate(QStringLiteral("DELETE FROM categories WHERE parent_id = ?"), {root.at(0)}, TableSet{"categories"});
        co_await children;
        auto self = tx.customUpdate(QStringLiteral("DELETE FROM categories WHERE id = ?"), {root.at(0)}, TableSet{"categories"});
        co_await self;
    }
}

QCoro::Task<void> linkAndPurge(MasterDataRun run)
{
    std::shared_ptr<AppDatabase> db = run.service->db();
    auto link = db->transaction("DataSyncService.syncCategories links", &linkCategories, run.service, std::move(run.rows));
    co_await link;
    if (!run.fromScratch || !run.whole)
        co_return;
    auto purge = db->transaction("DataSyncService.syncCategories purge", &purgeRoots, std::move(run.seen));
    co_await purge;
}

QCoro::Task<void> syncSubcategoriesForParent(std::shared_ptr<EntityPullService> s, QString parentServerId, QString parentId,
                                             PullRun call)
{
    std::shared_ptr<AppDatabase> db = s->db();
    PageRequest request;
    request.setList(PullLists::named(QStringLiteral("subcategories")));
    request.pageSize = kSubcategoryPageSize;
    request.repeatTest = true;
    request.extraQuery = {{QStringLiteral("category_id"), parentServerId}};
    auto loop = s->_pageLoop(request, [s, db, parentId](std::vector<Json> rows) {
        return db->transaction("DataSyncService.syncSubcategories", &storeSubcategories, s, db, std::move(rows), parentId);
    }, call);
    co_await loop;
}

const MasterDataHookRegistration<CategoriesTable> kCategoryHooks{"syncCategories", {.finish = &linkAndPurge}};

} // namespace

QCoro::Task<void> EntityPullService::syncSubcategoriesIn(PullRun call)
{
    auto self = shared_from_this();
    std::shared_ptr<AppDatabase> database = db();
    auto read = database->customSelect(QStringLiteral("SELECT id, server_id, name FROM categories WHERE parent_id IS NULL")).get();
    const std::vector<QueryRow> roots = co_await read;
    for (const QueryRow &root : roots) {
        if (root.at(1).isNull())
            continue;
        const QString serverId = idText(root.at(1));
        try {
            auto pull = syncSubcategoriesForParent(self, serverId, root.read<QString>(u"id"), call);
            co_await pull;
        } catch (...) {
            debugLog(QStringLiteral("DataSyncService"), QStringLiteral("subcategory fetch failed for ") + root.read<QString>(u"name")
                                                            + QStringLiteral(": ") + exceptionText(std::current_exception()));
        }
    }
}

} // namespace velmora
