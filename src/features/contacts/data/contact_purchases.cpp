/*
 * Reads a contact's purchase records as live queries and merges them into one list.
 * ContactPurchasesFeed starts three watches on the repository, and each stores its latest rows in
 * a shared State. Once all three have delivered, every further delivery runs combine over the
 * stored rows and passes the result to onList, while errors go to onError as text. The product
 * search and the two single lookups stand apart from the feed.
 */
#include "features/contacts/data/contact_purchases.h"

#include "core/platform/exception_text.h"
#include "core/platform/scope_reader.h"

#include <algorithm>

namespace velmora {

ContactPurchasesRepository::ContactPurchasesRepository(std::function<std::shared_ptr<AppDatabase>()> database)
    : _store(QStringLiteral("ContactPurchases"), std::move(database))
{
}

// The limit keeps the rows created last, whereas combine orders by the entry's own date, so the
// two orders can differ.
WatchSubscription ContactPurchasesRepository::watchOrders(QString contactId, std::function<void(std::vector<PurchaseOrder>)> onRows,
                                                          WatchErrorHandler onError) const
{
    const auto &o = tableOf<PurchaseOrdersTable>();
    auto query = _store.db()->select(o);
    query.where(o.supplierId.equals(contactId)).orderBy({o.createdAt.desc()}).limit(orderLimit);
    return query.watch(std::move(onRows), std::move(onError));
}

WatchSubscription ContactPurchasesRepository::watchInvoices(QString contactId,
                                                            std::function<void(std::vector<PurchaseInvoice>)> onRows,
                                                            WatchErrorHandler onError) const
{
    const auto &i = tableOf<PurchaseInvoicesTable>();
    auto query = _store.db()->select(i);
    query.where(i.supplierId.equals(contactId) && i.deletedAt.isNull()).orderBy({i.createdAt.desc()}).limit(invoiceLimit);
    return query.watch(std::move(onRows), std::move(onError));
}

WatchSubscription ContactPurchasesRepository::watchVouchers(QString contactId, std::function<void(std::vector<Voucher>)> onRows,
                                                            WatchErrorHandler onError) const
{
    const auto &v = tableOf<VouchersTable>();
    auto query = _store.db()->select(v);
    // The kind of voucher is not tested here: combine picks out the purchase ones, so the limit
    // also counts vouchers of other kinds.
    query.where(v.contactId.equals(contactId) && v.status.isIn({QStringLiteral("approved"), QStringLiteral("posted")}))
        .orderBy({v.createdAt.desc()})
        .limit(voucherLimit);
    return query.watch(std::move(onRows), std::move(onError));
}

WatchSubscription ContactPurchasesRepository::watchProducts(QString search, std::function<void(std::vector<Product>)> onRows,
                                                            WatchErrorHandler onError) const
{
    const auto &p = tableOf<ProductsTable>();
    auto query = _store.db()->select(p);
    // Lowered to match the lower() on the column side. A blank search adds no condition and lists
    // the first products by name.
    const QString text = search.trimmed().toLower();
    if (!text.isEmpty()) {
        // instr, not LIKE: the user's "%" and "_" are letters to find, not wildcards.
        query.where(SqlExpression(QStringLiteral("(instr(lower(name), ?) > 0 OR (code IS NOT NULL AND instr(lower(code), ?) > 0))"),
                                  {text, text}));
    }
    query.orderBy({p.name.asc()}).limit(productLimit);
    return query.watch(std::move(onRows), std::move(onError));
}

QCoro::Task<std::optional<PurchaseInvoice>> ContactPurchasesRepository::invoiceByNumber(QString number) const
{
    const auto &i = tableOf<PurchaseInvoicesTable>();
    auto query = _store.db()->select(i);
    query.where(i.invoiceNumber.equals(number)).limit(1);
    auto found = query.getSingleOrNull();
    co_return co_await found;
}

QCoro::Task<std::optional<Product>> ContactPurchasesRepository::productById(QString id) const
{
    // The local pointer keeps the database alive while the read is suspended.
    auto db = _store.db();
    auto found = rowWithId(*db, tableOf<ProductsTable>(), std::move(id));
    co_return co_await found;
}

// Depends on its arguments alone, so each call builds the list from scratch. With invoice INV-7
// listed, a purchase voucher described as "Paid inv-7 in cash" is left out, since the invoice
// already stands for that purchase.
std::vector<ContactPurchaseEntry> ContactPurchasesRepository::combine(const std::vector<PurchaseOrder> &orders,
                                                                      const std::vector<PurchaseInvoice> &invoices,
                                                                      const std::vector<Voucher> &vouchers)
{
    QStringList numbers;
    numbers.reserve(qsizetype(invoices.size()));
    for (const PurchaseInvoice &inv : invoices) {
        // An empty number would occur in every description and hide every voucher.
        if (!inv.invoiceNumber.isEmpty())
            numbers << inv.invoiceNumber.toLower();
    }
    std::vector<ContactPurchaseEntry> list;
    list.reserve(orders.size() + invoices.size() + vouchers.size());
    // The values follow the field order of ContactPurchaseEntry, the last two being isInvoice and
    // isVoucher: an order sets neither, an invoice the first, a voucher both. Reordering the
    // struct's fields would silently change these rows.
    for (const PurchaseOrder &o : orders)
        list.push_back({o.id, o.poNumber, o.status, o.totalAmount, o.date, false, false});
    for (const PurchaseInvoice &inv : invoices)
        list.push_back({inv.id, inv.invoiceNumber, inv.status, inv.total, inv.invoiceDate, true, false});
    for (const Voucher &v : vouchers) {
        const bool purchase = v.type.toUpper().contains(QLatin1String("PURCHASE"))
                              || v.voucherNumber.toUpper().startsWith(QLatin1String("PURCHASE"));
        if (!purchase)
            continue;
        const QString description = v.description.value_or(QString()).toLower();
        // With no numbered invoice the search is false and the voucher stays. A voucher without a
        // description stays too, because its text is empty and none of the numbers is.
        const bool accounted = std::any_of(numbers.cbegin(), numbers.cend(), [&](const QString &n) { return description.contains(n); });
        if (accounted)
            continue;
        list.push_back({v.id, v.voucherNumber, v.status, v.totalAmount, v.voucherDate, true, true});
    }
    // Stable, so entries of the same date keep the order they were added in: orders, then
    // invoices, then vouchers.
    std::stable_sort(list.begin(), list.end(), [](const auto &a, const auto &b) { return a.date > b.date; });
    return list;
}

std::shared_ptr<ContactPurchasesRepository> makeContactPurchasesRepository(Ref &ref)
{
    return std::make_shared<ContactPurchasesRepository>(scopeReader(ref, appDatabaseProvider));
}

// Shared between the feed and its query callbacks. An unset optional means the query has not
// delivered yet, which differs from a delivered empty list.
struct ContactPurchasesFeed::State {
    std::optional<std::vector<PurchaseOrder>> orders;
    std::optional<std::vector<PurchaseInvoice>> invoices;
    std::optional<std::vector<Voucher>> vouchers;
    std::function<void(std::vector<ContactPurchaseEntry>)> onList;
    std::function<void(QString)> onError;

    void deliver() const
    {
        // Orders and invoices alone hand over nothing; when the vouchers then arrive, even as an
        // empty list, the first combined list goes out. The stored rows are copied to nowhere and
        // stay for the next delivery.
        if (orders && invoices && vouchers && onList)
            onList(ContactPurchasesRepository::combine(*orders, *invoices, *vouchers));
    }
    void fail(std::exception_ptr error) const
    {
        if (onError)
            onError(exceptionText(error));
    }
};

// Starting the watches is the constructor's whole work; a caller receives results only through the
// two handlers, and either may be empty.
ContactPurchasesFeed::ContactPurchasesFeed(std::shared_ptr<ContactPurchasesRepository> repository, QString contactId,
                                           std::function<void(std::vector<ContactPurchaseEntry>)> onList,
                                           std::function<void(QString)> onError)
    : _state(std::make_shared<State>())
{
    // The handlers are in place before the first watch starts, so a delivery finds them however
    // early it comes.
    _state->onList = std::move(onList);
    _state->onError = std::move(onError);
    // Callbacks hold the state weakly: once the feed is gone, lock() gives null and a late
    // delivery is dropped. During a callback the locked pointer keeps the state alive, even if the
    // handler destroys the feed.
    std::weak_ptr<State> weak = _state;
    auto failed = [weak](std::exception_ptr error) {
        if (auto s = weak.lock())
            s->fail(error);
    };
    try {
        _orders = repository->watchOrders(contactId, [weak](std::vector<PurchaseOrder> rows) {
            if (auto s = weak.lock()) {
                s->orders = std::move(rows);
                s->deliver();
            }
        }, failed);
        _invoices = repository->watchInvoices(contactId, [weak](std::vector<PurchaseInvoice> rows) {
            if (auto s = weak.lock()) {
                s->invoices = std::move(rows);
                s->deliver();
            }
        }, failed);
        _vouchers = repository->watchVouchers(contactId, [weak](std::vector<Voucher> rows) {
            if (auto s = weak.lock()) {
                s->vouchers = std::move(rows);
                s->deliver();
            }
        }, failed);
    } catch (...) {
        // A watch that throws while starting is reported like a failing query. The watches after
        // it are not started, so their rows stay unset and deliver hands over no list, though
        // those begun earlier remain in their members.
        _state->fail(std::current_exception());
    }
}

} // namespace velmora
