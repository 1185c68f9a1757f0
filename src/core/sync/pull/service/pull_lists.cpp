/*
 * Maps each pull to the server path it reads and the JSON keys its list may sit under. A constant
 * table of literals is converted once into Qt strings, and lookups then go either by pull name,
 * giving exactly one list or an exception, or by table, giving every list that fills it. The
 * by-table lookup also takes in the lists described in the sync entity registry; the by-name
 * lookup does not. A chosen list is copied into a page request through setList.
 */
#include "core/sync/pull/service/pull_lists.h"

#include "core/sync/entities/sync_entity_registry.h"
#include "core/sync/pull/service/entity_pull_service.h"

#include <stdexcept>

namespace velmora {

namespace {

// The pulls written in C++: the list each reads (the account chart's flat list, which its pull
// falls back to when the tree is not served), by name, with the table it fills.
struct HandWrittenList {
    const char *name;
    // Differs from the name only for "subcategories", which fills "categories", so the two can't
    // be swapped in a lookup.
    const char *table;
    const char *path;
    // Order matters: setList makes the first key the main one and the rest alternatives.
    std::initializer_list<const char *> keys;
};

const HandWrittenList kHandWritten[] = {
    {"subcategories", "categories", "/sub/category/list", {"subCategories"}},
    {"accounts", "accounts", "/accounts", {"accounts"}},
    {"products", "products", "/product/list", {"products"}},
    {"product_variants", "product_variants", "/product-variant/list", {"variants"}},
    {"orders", "orders", "/order/list", {"orders"}},
    {"vouchers", "vouchers", "/vouchers", {"vouchers"}},
    {"purchase_orders", "purchase_orders", "/purchase/order/list", {"purchase_orders"}},
    {"purchase_invoices", "purchase_invoices", "/purchase/invoice/list", {"invoices"}},
    {"supplier_payments", "supplier_payments", "/purchase/payment/list", {"payments"}},
    {"sales_returns", "sales_returns", "/sales-return/list", {"sales_returns"}},
    {"purchase_returns", "purchase_returns", "/purchase-return/list", {"purchase_returns"}},
    {"stock_takes", "stock_takes", "/stock-take/list", {"stock_takes"}},
    {"goods_received_notes", "goods_received_notes", "/purchase/grn/list", {"grns"}},
    {"payrolls", "payrolls", "/hr/payroll/list", {"payrolls", "payments"}},
    {"stock_transfers", "stock_transfers", "/stock-transfers/list", {"stock_transfers", "transfers"}},
};

PullList listOf(const char *path, const std::vector<const char *> &keys)
{
    PullList list{QString::fromLatin1(path), {}};
    for (const char *key : keys)
        list.keys << QString::fromLatin1(key);
    return list;
}

struct Named {
    QString name;
    QString table;
    PullList list;
};

const std::vector<Named> &handWritten()
{
    // Built on the first call and never changed afterwards, so the references named() hands out
    // stay valid.
    static const std::vector<Named> lists = [] {
        std::vector<Named> out;
        for (const HandWrittenList &l : kHandWritten)
            out.push_back({QString::fromLatin1(l.name), QString::fromLatin1(l.table), listOf(l.path, std::vector<const char *>(l.keys))});
        return out;
    }();
    return lists;
}

} // namespace

const PullList &PullLists::named(const QString &name)
{
    for (const Named &n : handWritten()) {
        if (n.name == name)
            return n.list;
    }
    throw std::out_of_range("no pull list named " + name.toStdString());
}

std::vector<PullList> PullLists::of(const QString &table)
{
    // Registry lists come before hand-written ones; a table found in neither gives an empty
    // vector.
    std::vector<PullList> out;
    for (const SyncPullList &described : SyncEntityRegistry::describedPullLists()) {
        if (table == QLatin1String(described.table))
            out.push_back(listOf(described.path, described.listKeys));
    }
    for (const Named &n : handWritten()) {
        if (n.table == table)
            out.push_back(n.list);
    }
    return out;
}

void PageRequest::setList(const PullList &list)
{
    path = list.path;
    // For payrolls this gives "payrolls", leaving "payments" in otherListKeys. With no keys,
    // value(0) yields an empty string instead of failing.
    listKey = list.keys.value(0);
    otherListKeys = list.keys.mid(1);
}

} // namespace velmora
