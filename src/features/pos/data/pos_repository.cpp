#include "features/pos/data/pos_repository.h"

#include "core/db/database_error.h"

#include <algorithm>
#include <any>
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
    q.sql += QStringLiteral(" AND (p.name LIKE ? OR p.code LIKE ? OR p.name_ar LIKE ?) ORDER BY name ASC");
    q.args.push_back(pattern);
    q.args.push_back(pattern);
    q.args.push_back(pattern);
    return reads;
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
