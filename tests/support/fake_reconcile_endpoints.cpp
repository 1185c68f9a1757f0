/*
 * Builds the endpoint descriptions of the lists that the divergence scan reads, from one fixed
 * table of store, path and list key. Nothing is served here: the caller hands the vector on for
 * registration, as FakeTenant::addEntity does with a single endpoint. The tenant then pages each
 * store's records under the list key given here.
 */
#include "support/fake_reconcile_endpoints.h"

namespace velmora::test {

std::vector<EntityEndpoint> reconcileListEndpoints()
{
    // Plain character pointers keep the static table free of QString construction; they are
    // converted when the vector is built.
    struct List {
        const char *store;
        const char *path;
        // The member of the answer that holds the rows. It can differ from the store:
        // "product_variants" answers under "variants", and "cost_centers" under "data".
        const char *listKey;
    };
    static const List lists[] = {
        {"categories", "/category/list", "categories"},
        {"sub_categories", "/sub/category/list", "sub_categories"},
        {"brands", "/brand/list", "brands"},
        {"units", "/unit/list", "units"},
        {"contacts", "/contacts", "contacts"},
        {"accounts", "/accounts", "accounts"},
        {"products", "/product/list", "products"},
        {"product_variants", "/product-variant/list", "variants"},
        {"orders", "/order/list", "orders"},
        {"vouchers", "/vouchers", "vouchers"},
        {"purchase_orders", "/purchase/order/list", "purchase_orders"},
        {"purchase_invoices", "/purchase/invoice/list", "invoices"},
        {"supplier_payments", "/purchase/payment/list", "payments"},
        {"sales_returns", "/sales-return/list", "sales_returns"},
        {"purchase_returns", "/purchase-return/list", "purchase_returns"},
        {"stock_takes", "/stock-take/list", "stock_takes"},
        {"goods_received_notes", "/purchase/grn/list", "grns"},
        {"fixed_assets", "/asset/list", "assets"},
        {"employee_salaries", "/hr/salary/list", "salaries"},
        {"payrolls", "/hr/payroll/list", "payrolls"},
        {"cost_centers", "/cost-centers/list", "data"},
        {"tax_configurations", "/tax-configurations", "data"},
        {"partners", "/partner/list", "partners"},
        {"currencies", "/currency/list", "currencies"},
        {"warehouses", "/warehouses/list", "warehouses"},
        {"stock_transfers", "/stock-transfers/list", "stock_transfers"},
    };
    std::vector<EntityEndpoint> out;
    // The order of the table is kept. FakeTenant::store() later turns "employee_salaries" into
    // "salaries", so both names reach the same records.
    for (const List &list : lists)
        out.push_back({.store = QString::fromLatin1(list.store), .path = QString::fromLatin1(list.path),
                       .listKey = QString::fromLatin1(list.listKey)});
    return out;
}

} // namespace velmora::test
