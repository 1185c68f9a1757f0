#include "features/pos/data/pos_repository.h"

#include "core/db/database_error.h"

#include <algorithm>
#include <any>
#include <cstring>
#include <utility>

namespace velmora {

// The trigram index finds a substring of three characters or more; a shorter text, or one whose
// "%" or "_" LIKE reads as a wildcard, is matched by LIKE alone.
std::optional<SqlExpression> productSearchIndexCondition(const QString &text, const QString &rowid, TrigramIndex index)
{
    if (text.toUcs4().size() < 3 || text.contains(QLatin1Char('%')) || text.contains(QLatin1Char('_')))
        return std::nullopt;
    // The text as one FTS5 phrase: inside double quotes only a double quote needs doubling.
    QString escaped = text;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    const QString sql = index == TrigramIndex::variants
                            ? QStringLiteral(" IN (SELECT rowid FROM product_variants_search WHERE product_variants_search MATCH ?)")
                            : QStringLiteral(" IN (SELECT rowid FROM products_search WHERE products_search MATCH ?)");
    return SqlExpression(rowid + sql, {QString(QLatin1Char('"') + escaped + QLatin1Char('"'))});
}

std::shared_ptr<AppDatabase> PosRepository::_db() const
{
    auto db = _database ? _database() : nullptr;
    if (!db)
        throw DatabaseException(QStringLiteral("PosRepository: the database is closed"));
    return db;
}

namespace {

// The three reads of findByCode, in one database job.
QCoro::Task<std::optional<Product>> productOfCode(QueryExecutor db, QString code)
{
    const auto &p = tableOf<ProductsTable>();
    auto byCode = db.select(p);
    byCode.where(p.code.equals(code)).limit(1);
    auto productRows = byCode.get();
    auto products = co_await productRows;
    if (!products.empty())
        co_return products.front();

    const auto &v = tableOf<ProductVariantsTable>();
    auto byVariant = db.select(v);
    byVariant.where((v.code.equals(code) || v.barcode.equals(code)) && v.active.equals(true)).limit(1);
    auto variantRows = byVariant.get();
    const auto variants = co_await variantRows;
    if (variants.empty())
        co_return std::nullopt;

    auto parent = db.select(p);
    parent.where(p.id.equals(variants.front().productId)).limit(1);
    auto parentRows = parent.get();
    auto parents = co_await parentRows;
    if (parents.empty())
        co_return std::nullopt;
    co_return parents.front();
}

// The grid's products: the active ones of the categories given (none: of all), by name. The
// active flag is read on each row but never sought (`+`): nearly every product is active, so an
// index that leads with it (the product list's, by creation) finds no fewer rows than the table,
// only in another order and with a second lookup for each of them.
SelectStatement<ProductsTable> gridSelect(const QueryExecutor &db, const QStringList &categoryIds)
{
    const auto &p = tableOf<ProductsTable>();
    SqlExpression where(QStringLiteral("+") + p.active.sql() + QStringLiteral(" = 1"));
    if (categoryIds.size() == 1)
        where = where && p.categoryId.equals(categoryIds.front());
    else if (!categoryIds.isEmpty())
        where = where && p.categoryId.isIn(std::vector<QString>(categoryIds.begin(), categoryIds.end()));
    auto query = db.select(p);
    query.where(where).orderBy({p.name.asc()});
    return query;
}

// A text that may be a whole code or barcode: codes carry no blanks, names mostly do.
bool mayBeWholeCode(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c.isSpace())
            return false;
    }
    return true;
}

// One plain seek per index that may hold the code, joined with UNION ALL: no UNION, IN or ORDER
// BY, each of which has SQLite build a temporary b-tree at every run, whose pages the allocator
// takes from the system and hands back after it, so that a scan paid more in page faults than in
// seeks. A product found twice (by its code and a variant's barcode) is kept once after the read.
// The flags are read, never sought (`+`): nearly every row is active. The variant drives each join
// (CROSS JOIN keeps that order): only its code indexes narrow anything.
const QString &wholeCodeSql()
{
    static const QString sql = QStringLiteral(
        "SELECT p.* FROM products p WHERE p.code = ? AND +p.active = 1 "
        "UNION ALL SELECT p.* FROM product_variants v CROSS JOIN products p ON p.id = v.product_id "
        "WHERE v.code = ? AND +v.active = 1 AND +p.active = 1 "
        "UNION ALL SELECT p.* FROM product_variants v CROSS JOIN products p ON p.id = v.product_id "
        "WHERE v.barcode = ? AND +v.active = 1 AND +p.active = 1");
    return sql;
}

// Each product once, ordered as SQLite orders the names (the bytes of their UTF-8 text, the
// column's collation); products of one name keep the order they were found in.
void keepOnceByName(std::vector<Product> &rows)
{
    if (rows.size() < 2)
        return;
    std::vector<std::pair<QByteArray, Product>> keyed;
    keyed.reserve(rows.size());
    for (Product &row : rows) {
        const bool seen = std::any_of(keyed.begin(), keyed.end(), [&row](const auto &k) { return k.second.id == row.id; });
        if (!seen)
            keyed.emplace_back(row.name.toUtf8(), std::move(row));
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    rows.clear();
    for (auto &k : keyed)
        rows.push_back(std::move(k.second));
}

} // namespace

QCoro::Task<std::optional<Product>> PosRepository::findByCode(QString code)
{
    auto db = _db();
    auto find = db->job("PosRepository.findByCode", &productOfCode, std::move(code));
    co_return co_await find;
}

QCoro::Task<std::vector<ProductVariant>> PosRepository::getVariantsByProduct(QString productId)
{
    auto db = _db();
    auto &v = db->productVariants();
    auto query = db->select(v);
    query.where(v.productId.equals(productId) && v.active.equals(true)).orderBy({v.sortOrder.asc()});
    auto rows = query.get();
    co_return co_await rows;
}

PosRepository::SearchReads PosRepository::searchReads(const QString &text)
{
    const QString pattern = QLatin1Char('%') + text + QLatin1Char('%');
    SearchReads reads;
    if (mayBeWholeCode(text))
        reads.wholeCode = SearchQuery{wholeCodeSql(), {text, text, text}};
    SearchQuery &q = reads.text;
    // The flag is read, never sought (`+`): nearly every product is active, and an index that
    // leads with it would have SQLite walk the whole catalogue in its order instead of seeking
    // the few rows the trigram index names.
    q.sql = QStringLiteral("SELECT p.* FROM products p WHERE +p.active = 1");
    if (const auto narrowed = productSearchIndexCondition(text, QStringLiteral("p.rowid"))) {
        q.sql += QStringLiteral(" AND ") + narrowed->sql();
        q.args.insert(q.args.end(), narrowed->args().begin(), narrowed->args().end());
    }
    q.sql += QStringLiteral(" AND (p.name LIKE ? OR p.code LIKE ? OR p.name_ar LIKE ?) ORDER BY p.name ASC, p.rowid ASC");
    q.args.push_back(pattern);
    q.args.push_back(pattern);
    q.args.push_back(pattern);
    return reads;
}

PosRepository::PageReads PosRepository::pageReads(const PosProductQuery &query)
{
    PageReads reads;
    if (!query.search.isEmpty()) {
        SearchReads search = searchReads(query.search);
        reads.wholeCode = std::move(search.wholeCode);
        reads.page = search.text;
        reads.count = std::move(search.text);
        // The count's conditions are the page's: everything between FROM and ORDER BY.
        const qsizetype from = reads.count.sql.indexOf(QStringLiteral(" FROM "));
        const qsizetype order = reads.count.sql.lastIndexOf(QStringLiteral(" ORDER BY "));
        const QString conditions = reads.count.sql.mid(from, order - from);
        reads.count.sql = QStringLiteral("SELECT count(*)") + conditions;
        reads.keys = SearchQuery{QStringLiteral("SELECT p.rowid, p.name") + conditions, reads.count.args};
    } else {
        // The grid's own indexes hold the active products by name (and by category and name), so a
        // page anywhere in the list is a walk along one of them, never the catalogue sorted; named
        // here since, without statistics, SQLite would take the index that leads with the flag.
        const QStringList &ids = query.categoryIds;
        QString where = QStringLiteral(" WHERE active = 1");
        SqlArgs args;
        QString index = QStringLiteral("ix_products_grid_name");
        if (!ids.isEmpty()) {
            index = QStringLiteral("ix_products_grid_category");
            QStringList marks;
            for (const QString &id : ids) {
                marks << QStringLiteral("?");
                args.push_back(id);
            }
            where += ids.size() == 1 ? QStringLiteral(" AND category_id = ?")
                                     : QStringLiteral(" AND category_id IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
        }
        const QString from = QStringLiteral(" FROM products INDEXED BY ") + index + where;
        reads.page = {QStringLiteral("SELECT *") + from + QStringLiteral(" ORDER BY name ASC, rowid ASC"), args};
        reads.count = {QStringLiteral("SELECT count(*)") + from, args};
    }
    reads.page.sql += QStringLiteral(" LIMIT ? OFFSET ?");
    return reads;
}

namespace {

std::vector<Product> readPage(SqliteSession &session, const PosRepository::SearchQuery &page, int offset, int limit)
{
    SqlArgs args = page.args;
    args.push_back(limit);
    args.push_back(offset);
    return detail::readRows<Product>(session, page.sql, args, &ProductsTable::mapRow);
}

// What the code lookup finds, each product once, by name; empty when the text is no code.
std::vector<Product> readWholeCode(SqliteSession &session, const std::optional<PosRepository::SearchQuery> &wholeCode)
{
    if (!wholeCode)
        return {};
    auto rows = detail::readRows<Product>(session, wholeCode->sql, wholeCode->args, &ProductsTable::mapRow);
    keepOnceByName(rows);
    return rows;
}

} // namespace

namespace {

// A text no index narrows (one or two letters) is matched by LIKE on every product, and nearly
// all of the time goes on the matching: the count and the first page, read apart, would match
// the whole catalogue twice. One pass counts the rows and keeps the first ones by name (the
// bytes, then the rowid, as the page's ORDER BY has it); their rows are then read by rowid.
struct FirstByName {
    QByteArray name;
    qint64 rowid;
    bool operator<(const FirstByName &other) const
    {
        return name != other.name ? name < other.name : rowid < other.rowid;
    }
};

PosProductWindow searchWindow(SqliteSession &session, const PosRepository::SearchQuery &keys, PosProductWindow window,
                              int firstRows)
{
    std::vector<FirstByName> first; // a heap: its front is the last of the rows kept
    first.reserve(size_t(firstRows) + 1);
    int count = 0;
    session.queryEachStepped(keys.sql, keys.args, [&](const SteppedRow &row) {
        ++count;
        const qint64 rowid = row.integer(0);
        const QByteArrayView name = row.text(1);
        if (int(first.size()) == firstRows) {
            const FirstByName &last = first.front();
            const int order = std::memcmp(name.data(), last.name.constData(), size_t(std::min(name.size(), last.name.size())));
            const bool before = order != 0 ? order < 0 : (name.size() != last.name.size() ? name.size() < last.name.size() : rowid < last.rowid);
            if (!before)
                return;
            std::pop_heap(first.begin(), first.end());
            first.pop_back();
        }
        first.push_back({name.toByteArray(), rowid});
        std::push_heap(first.begin(), first.end());
    });
    std::sort_heap(first.begin(), first.end());
    window.count = count;
    if (first.empty())
        return window;
    // One statement of as many marks as a window has rows, whatever number it needs (-1 is no
    // rowid): the session prepares it once.
    QStringList marks;
    for (int i = 0; i < firstRows; ++i)
        marks << QStringLiteral("?");
    const QString sql = QStringLiteral("SELECT rowid AS grid_rowid, * FROM products WHERE rowid IN (") +
                        marks.join(QLatin1Char(',')) + QLatin1Char(')');
    SqlArgs rowids;
    rowids.reserve(size_t(firstRows));
    for (const FirstByName &k : first)
        rowids.push_back(k.rowid);
    while (int(rowids.size()) < firstRows)
        rowids.push_back(qint64(-1));
    QHash<qint64, Product> byRowid;
    session.queryEach(sql, rowids, [&byRowid](const QueryRow &r) {
        byRowid.insert(r.value(u"grid_rowid").integer(), ProductsTable::mapRow(r, {}));
    });
    window.rows.reserve(first.size());
    for (const FirstByName &k : first) {
        if (auto found = byRowid.find(k.rowid); found != byRowid.end())
            window.rows.push_back(std::move(found.value()));
    }
    return window;
}

} // namespace

PosProductWindow PosRepository::PageReads::window(SqliteSession &session, const PosProductQuery &query, int firstRows) const
{
    PosProductWindow window{query, 0, readWholeCode(session, wholeCode)};
    if (window.rows.empty() && keys)
        return searchWindow(session, *keys, std::move(window), firstRows);
    if (window.rows.empty()) {
        window.rows = readPage(session, page, 0, firstRows);
        // A first page that is not full is the whole list: no need to count it.
        if (int(window.rows.size()) < firstRows) {
            window.count = int(window.rows.size());
            return window;
        }
        const auto counted = session.query(count.sql, count.args);
        window.count = counted.empty() ? 0 : int(counted.front().at(0).integer());
        return window;
    }
    window.count = int(window.rows.size());
    return window;
}

std::vector<Product> PosRepository::PageReads::read(SqliteSession &session, int offset, int limit) const
{
    std::vector<Product> found = readWholeCode(session, wholeCode);
    if (found.empty())
        return readPage(session, page, offset, limit);
    const auto begin = std::min(found.size(), size_t(std::max(0, offset)));
    const auto end = std::min(found.size(), begin + size_t(std::max(0, limit)));
    return {std::make_move_iterator(found.begin() + qsizetype(begin)), std::make_move_iterator(found.begin() + qsizetype(end))};
}

WatchSubscription PosRepository::watchProductWindow(PosProductQuery query, int firstRows,
                                                    std::function<void(PosProductWindow)> onWindow,
                                                    WatchErrorHandler onError) const
{
    auto db = _db();
    auto reads = std::make_shared<const PageReads>(pageReads(query));
    const QString what = reads->wholeCode ? reads->wholeCode->sql : reads->page.sql;
    auto read = [reads, query = std::move(query), firstRows](SqliteSession &session, const QString &, const SqlArgs &) -> std::any {
        return reads->window(session, query, firstRows);
    };
    auto deliver = [onWindow = std::move(onWindow)](std::any window) {
        onWindow(std::any_cast<PosProductWindow>(std::move(window)));
    };
    return detail::watchRead(db->handle(), what, {}, {db->products(), db->productVariants()}, std::move(read),
                             std::move(deliver), std::move(onError));
}

QCoro::Task<std::vector<Product>> PosRepository::productPage(PosProductQuery query, int offset, int limit) const
{
    auto db = _db();
    const detail::ExecutorHandle &h = db->handle();
    auto reads = std::make_shared<const PageReads>(pageReads(query));
    auto job = detail::runJob<std::vector<Product>>(h.connection, detail::queryJob(h, reads->page.sql),
                                                    [reads, offset, limit](SqliteSession &session) {
                                                        return reads->read(session, offset, limit);
                                                    });
    co_return co_await job;
}

PosRepository::SearchQuery PosRepository::searchQuery(const QString &text)
{
    SearchReads reads = searchReads(text);
    return reads.wholeCode ? std::move(*reads.wholeCode) : std::move(reads.text);
}

std::vector<Product> PosRepository::SearchReads::read(SqliteSession &session) const
{
    if (wholeCode) {
        auto rows = detail::readRows<Product>(session, wholeCode->sql, wholeCode->args, &ProductsTable::mapRow);
        if (!rows.empty()) {
            keepOnceByName(rows);
            return rows;
        }
    }
    return detail::readRows<Product>(session, text.sql, text.args, &ProductsTable::mapRow);
}

WatchSubscription PosRepository::searchProducts(QString text, ProductsHandler onRows, WatchErrorHandler onError) const
{
    auto db = _db();
    auto reads = std::make_shared<const SearchReads>(searchReads(text));
    const QString what = reads->wholeCode ? reads->wholeCode->sql : reads->text.sql;
    // The lookup and, when it finds nothing, the text search run in the one job of each delivery,
    // and the rows are built into products there: a scanned code's row reaches the till ready,
    // after one hop to the database thread and one back.
    auto read = [reads](SqliteSession &session, const QString &, const SqlArgs &) -> std::any { return reads->read(session); };
    auto deliver = [onRows = std::move(onRows)](std::any rows) { onRows(std::any_cast<std::vector<Product>>(std::move(rows))); };
    return detail::watchRead(db->handle(), what, {}, {db->products(), db->productVariants()}, std::move(read),
                             std::move(deliver), std::move(onError));
}

PosRepository::SearchQuery PosRepository::gridQuery(const QStringList &categoryIds)
{
    const auto select = gridSelect(QueryExecutor(), categoryIds);
    return {select.sql(), select.args()};
}

WatchSubscription PosRepository::watchProducts(ProductsHandler onRows, WatchErrorHandler onError) const
{
    return watchProductsByCategories({}, std::move(onRows), std::move(onError));
}

WatchSubscription PosRepository::watchProductsByCategories(QStringList categoryIds, ProductsHandler onRows,
                                                           WatchErrorHandler onError) const
{
    auto db = _db();
    const auto query = gridSelect(*db, categoryIds);
    return query.watch(std::move(onRows), std::move(onError));
}

WatchSubscription PosRepository::watchProductsByCategory(QString categoryId, ProductsHandler onRows,
                                                         WatchErrorHandler onError) const
{
    return watchProductsByCategories({categoryId}, std::move(onRows), std::move(onError));
}

WatchSubscription PosRepository::watchAllCategories(std::function<void(std::vector<Category>)> onRows,
                                                    WatchErrorHandler onError) const
{
    auto db = _db();
    auto &c = db->categories();
    auto query = db->select(c);
    query.where(c.active.equals(true)).orderBy({c.name.asc()});
    return query.watch(std::move(onRows), std::move(onError));
}

} // namespace velmora
