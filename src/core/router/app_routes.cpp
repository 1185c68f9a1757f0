/*
 * Holds the route table and translates between location strings and routes in both directions.
 * match normalizes a location, splits its path into segments and compares them with each pattern
 * in table order, and the first fit wins; namedLocation goes the other way and fills a pattern
 * with encoded values. Both rely on segmentsOf and isParameter for what a pattern means, so a
 * change to either affects both. The tables are built once on first use and never change, which
 * lets matches and the segment cache refer to routes by address.
 */
#include "core/router/app_routes.h"

#include <QHash>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace velmora {

namespace {

// One table line without the shell flag, which build adds alike to the whole list.
struct Row {
    QString path, name, screen;
};

QList<RouteDefinition> build(const QList<Row> &rows, bool insideShell)
{
    QList<RouteDefinition> list;
    list.reserve(rows.size());
    for (const Row &r : rows)
        list.append(RouteDefinition{r.path, r.name, r.screen, insideShell});
    return list;
}

// Expects a path with its leading "/", since the first character is dropped unread:
// "/orders/7/refund" gives "orders", "7", "refund". Patterns and real paths are both split here,
// so their segments line up by index.
QStringList segmentsOf(const QString &path)
{
    // "/" has no segments; "/a//b" keeps its empty segment so that it matches nothing.
    if (path == QLatin1String("/"))
        return {};
    return path.mid(1).split(QLatin1Char('/'), Qt::KeepEmptyParts);
}

// A lone ":" has no name and counts as literal text; ":id" is a parameter called "id".
bool isParameter(const QString &segment)
{
    return segment.size() > 1 && segment.startsWith(QLatin1Char(':'));
}

// Pattern segments of every route, split once.
const QHash<const RouteDefinition *, QStringList> &patternSegments()
{
    // The keys are the addresses of the elements in the list that AppRoutes::all() returns. A
    // lookup with an element of insideShell() or outsideShell() would find nothing, because all()
    // holds copies of those.
    static const QHash<const RouteDefinition *, QStringList> segments = [] {
        QHash<const RouteDefinition *, QStringList> map;
        for (const RouteDefinition &r : AppRoutes::all())
            map.insert(&r, segmentsOf(r.path));
        return map;
    }();
    return segments;
}

// Decoding comes after the path has been split, so an encoded slash stays inside its value: the
// segment "A%2F7" becomes "A/7" instead of two segments.
QString decoded(const QString &segment)
{
    return QUrl::fromPercentEncoding(segment.toUtf8());
}

} // namespace

// Gives the names in path order without their colon: "/hr/payslip/:payrollId/:contactId" yields
// "payrollId" and "contactId". A route without parameters yields an empty list.
QStringList RouteDefinition::parameterNames() const
{
    QStringList names;
    for (const QString &s : segmentsOf(path)) {
        if (isParameter(s))
            names.append(s.mid(1));
    }
    return names;
}

// When a key occurs more than once the first value is returned. A key with an empty value, as in
// "?q=", gives an empty string, while an absent key gives none, so callers can tell the two apart.
std::optional<QString> RouteMatch::queryParameter(const QString &name) const
{
    for (const auto &[key, value] : queryParameters) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

// Tests the stored type rather than asking whether it converts: an extra holding the number 7
// gives none, not "7".
std::optional<QString> RouteMatch::extraText() const
{
    if (extra.typeId() == QMetaType::QString)
        return extra.toString();
    return std::nullopt;
}

// Accepts an extra stored as either QVariantMap or QVariantHash. Any other extra, an absent key
// and an entry that is not a QString all give none, so a number under the key is not turned into
// text.
std::optional<QString> RouteMatch::extraMapText(const QString &key) const
{
    QVariant entry;
    if (extra.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = extra.toMap();
        if (!map.contains(key))
            return std::nullopt;
        entry = map.value(key);
    } else if (extra.typeId() == QMetaType::QVariantHash) {
        const QVariantHash hash = extra.toHash();
        if (!hash.contains(key))
            return std::nullopt;
        entry = hash.value(key);
    } else {
        return std::nullopt;
    }
    if (entry.typeId() == QMetaType::QString)
        return entry.toString();
    return std::nullopt;
}

// These routes carry insideShell = false, so redirectLocation does not ask for a signed-in user.
// "/login" has to stay in this list: as a shell route it would redirect to itself until the limit
// in AppRouter is reached.
const QList<RouteDefinition> &AppRoutes::outsideShell()
{
    static const QList<RouteDefinition> routes = build({
        {QStringLiteral("/"), QStringLiteral("splash"), QStringLiteral("SplashScreen")},
        {QStringLiteral("/onboarding"), QStringLiteral("onboarding"), QStringLiteral("OnboardingScreen")},
        {QStringLiteral("/language-picker"), QStringLiteral("language-picker"), QStringLiteral("LanguagePickerScreen")},
        {QStringLiteral("/login"), QStringLiteral("login"), QStringLiteral("LoginScreen")},
        {QStringLiteral("/register"), QStringLiteral("register"), QStringLiteral("RegisterScreen")},
        {QStringLiteral("/scanner"), QStringLiteral("scanner"), QStringLiteral("ScannerScreen")},
    }, false);
    return routes;
}

// A row added here is reachable only when signed in, because build sets insideShell for the whole
// list and redirectLocation tests that flag. The two rows with an empty QString() as their name
// can be opened by location but not through byName or namedLocation.
const QList<RouteDefinition> &AppRoutes::insideShell()
{
    // Each literal route stands before the parameter route at the same place.
    static const QList<RouteDefinition> routes = build({
        {QStringLiteral("/dashboard"), QStringLiteral("dashboard"), QStringLiteral("DashboardScreen")},
        {QStringLiteral("/orders"), QStringLiteral("orders"), QStringLiteral("OrderListScreen")},
        {QStringLiteral("/orders/:id"), QStringLiteral("order-details"), QStringLiteral("OrderDetailScreen")},
        {QStringLiteral("/orders/:id/refund"), QStringLiteral("refund"), QStringLiteral("RefundScreen")},
        {QStringLiteral("/pos"), QStringLiteral("pos"), QStringLiteral("PosScreen")},
        {QStringLiteral("/accounts"), QStringLiteral("accounts"), QStringLiteral("AccountListScreen")},
        {QStringLiteral("/accounts/add"), QStringLiteral("account-add"), QStringLiteral("AddEditAccountScreen")},
        {QStringLiteral("/accounts/edit/:id"), QStringLiteral("account-edit"), QStringLiteral("AddEditAccountScreen")},
        {QStringLiteral("/accounts/detail/:id"), QStringLiteral("account-detail"), QStringLiteral("AccountDetailScreen")},
        {QStringLiteral("/accounts/:id/statement"), QStringLiteral("account-statement"), QStringLiteral("AccountStatementScreen")},
        {QStringLiteral("/products"), QStringLiteral("products"), QStringLiteral("ProductListScreen")},
        {QStringLiteral("/products/add"), QStringLiteral("product-add"), QStringLiteral("AddEditProductScreen")},
        {QStringLiteral("/products/detail/:id"), QStringLiteral("product-detail"), QStringLiteral("ProductDetailScreen")},
        {QStringLiteral("/products/edit/:id"), QStringLiteral("product-edit"), QStringLiteral("AddEditProductScreen")},
        {QStringLiteral("/products/import"), QStringLiteral("product-import"), QStringLiteral("ProductImportScreen")},
        {QStringLiteral("/products/export"), QStringLiteral("product-export"), QStringLiteral("ProductExportScreen")},
        {QStringLiteral("/products/quick-entry"), QStringLiteral("product-quick-entry"), QStringLiteral("QuickProductEntryScreen")},
        {QStringLiteral("/products/quick-edit"), QStringLiteral("product-quick-edit"), QStringLiteral("QuickProductEditScreen")},
        {QStringLiteral("/contacts"), QStringLiteral("contacts"), QStringLiteral("ContactListScreen")},
        {QStringLiteral("/contacts/detail/:id"), QStringLiteral("contact-detail"), QStringLiteral("ContactDetailScreen")},
        {QStringLiteral("/contacts/add"), QStringLiteral("contact-add"), QStringLiteral("AddEditContactScreen")},
        {QStringLiteral("/contacts/edit/:id"), QStringLiteral("contact-edit"), QStringLiteral("AddEditContactScreen")},
        {QStringLiteral("/vouchers"), QStringLiteral("vouchers"), QStringLiteral("VoucherListScreen")},
        {QStringLiteral("/vouchers/new"), QStringLiteral("journal-entry"), QStringLiteral("JournalEntryFormScreen")},
        {QStringLiteral("/vouchers/quick-receipt"), QStringLiteral("quick-receipt"), QStringLiteral("QuickReceiptScreen")},
        {QStringLiteral("/vouchers/quick-payment"), QStringLiteral("quick-payment"), QStringLiteral("QuickPaymentScreen")},
        {QStringLiteral("/vouchers/quick-expense"), QStringLiteral("quick-expense"), QStringLiteral("QuickExpenseScreen")},
        {QStringLiteral("/vouchers/quick-income"), QStringLiteral("quick-income"), QStringLiteral("QuickIncomeScreen")},
        {QStringLiteral("/vouchers/:id"), QStringLiteral("voucher-detail"), QStringLiteral("VoucherDetailScreen")},
        {QStringLiteral("/purchase"), QStringLiteral("purchase"), QStringLiteral("PurchaseListScreen")},
        {QStringLiteral("/purchase-orders"), QStringLiteral("purchase-orders"), QStringLiteral("PurchaseOrderListScreen")},
        {QStringLiteral("/purchase-orders/new"), QStringLiteral("purchase-order-new"), QStringLiteral("PurchaseOrderFormScreen")},
        {QStringLiteral("/purchase-invoices"), QStringLiteral("purchase-invoice-list"), QStringLiteral("PurchaseInvoiceListScreen")},
        {QStringLiteral("/purchase-invoices/new"), QString(), QStringLiteral("DirectPurchaseInvoiceScreen")},
        {QStringLiteral("/purchase-invoices/:id"), QStringLiteral("purchase-invoice-detail"), QStringLiteral("PurchaseInvoiceDetailScreen")},
        {QStringLiteral("/purchase-orders/:id/invoice"), QStringLiteral("purchase-invoice"), QStringLiteral("PurchaseInvoiceScreen")},
        {QStringLiteral("/purchase-orders/:id"), QStringLiteral("purchase-order-detail"), QStringLiteral("PurchaseOrderDetailScreen")},
        {QStringLiteral("/purchase-orders/edit/:id"), QStringLiteral("purchase-order-edit"), QStringLiteral("PurchaseOrderFormScreen")},
        {QStringLiteral("/purchase-orders/:id/grn/new"), QString(), QStringLiteral("GrnFormScreen")},
        {QStringLiteral("/supplier-payment"), QStringLiteral("supplier-payment"), QStringLiteral("SupplierPaymentScreen")},
        {QStringLiteral("/supplier-payments"), QStringLiteral("supplier-payment-list"), QStringLiteral("SupplierPaymentListScreen")},
        {QStringLiteral("/supplier-dues"), QStringLiteral("supplier-dues"), QStringLiteral("SupplierDuesScreen")},
        {QStringLiteral("/supplier-dues/:id"), QStringLiteral("supplier-due-detail"), QStringLiteral("SupplierDueDetailScreen")},
        {QStringLiteral("/reports"), QStringLiteral("reports"), QStringLiteral("ReportsScreen")},
        {QStringLiteral("/reports/trial-balance"), QStringLiteral("trial-balance"), QStringLiteral("TrialBalanceScreen")},
        {QStringLiteral("/reports/profit-loss"), QStringLiteral("profit-loss"), QStringLiteral("ProfitLossScreen")},
        {QStringLiteral("/reports/balance-sheet"), QStringLiteral("balance-sheet"), QStringLiteral("BalanceSheetScreen")},
        {QStringLiteral("/reports/aging"), QStringLiteral("aging-report"), QStringLiteral("AgingReportScreen")},
        {QStringLiteral("/reports/daily-sales"), QStringLiteral("daily-sales"), QStringLiteral("DailySalesScreen")},
        {QStringLiteral("/reports/inventory"), QStringLiteral("inventory-report"), QStringLiteral("InventoryReportScreen")},
        {QStringLiteral("/reports/sales-performance"), QStringLiteral("sales-performance"), QStringLiteral("SalesPerformanceScreen")},
        {QStringLiteral("/reports/purchased-goods"), QStringLiteral("purchased-goods"), QStringLiteral("PurchasedGoodsScreen")},
        {QStringLiteral("/reports/sold-goods"), QStringLiteral("sold-goods"), QStringLiteral("SoldGoodsScreen")},
        {QStringLiteral("/stock-take"), QStringLiteral("stock-take"), QStringLiteral("StockTakeScreen")},
        {QStringLiteral("/stock-take/new"), QStringLiteral("stock-take-new"), QStringLiteral("StockTakeCreateScreen")},
        {QStringLiteral("/stock-take/:id/count"), QStringLiteral("stock-take-count"), QStringLiteral("StockTakeCountScreen")},
        {QStringLiteral("/stock-take/:id/report"), QStringLiteral("stock-take-report"), QStringLiteral("StockTakeReportScreen")},
        {QStringLiteral("/opening-inventory"), QStringLiteral("opening-inventory"), QStringLiteral("OpeningInvoiceListScreen")},
        {QStringLiteral("/opening-inventory/new"), QStringLiteral("opening-invoice-new"), QStringLiteral("OpeningInvoiceFormScreen")},
        {QStringLiteral("/opening-inventory/:id"), QStringLiteral("opening-invoice-detail"), QStringLiteral("OpeningInvoiceDetailScreen")},
        {QStringLiteral("/hr"), QStringLiteral("hr"), QStringLiteral("HrScreen")},
        {QStringLiteral("/hr/salaries"), QStringLiteral("hr-salaries"), QStringLiteral("SalaryConfigScreen")},
        {QStringLiteral("/hr/attendance"), QStringLiteral("hr-attendance"), QStringLiteral("AttendanceScreen")},
        {QStringLiteral("/hr/payroll"), QStringLiteral("hr-payroll"), QStringLiteral("PayrollScreen")},
        {QStringLiteral("/hr/payroll/:id"), QStringLiteral("hr-payroll-detail"), QStringLiteral("PayrollDetailScreen")},
        {QStringLiteral("/hr/payslip/:payrollId/:contactId"), QStringLiteral("hr-payslip"), QStringLiteral("PayslipScreen")},
        {QStringLiteral("/fixed-assets"), QStringLiteral("fixed-assets"), QStringLiteral("FixedAssetsScreen")},
        {QStringLiteral("/service-items"), QStringLiteral("service-items"), QStringLiteral("ServiceItemListScreen")},
        {QStringLiteral("/service-items/add"), QStringLiteral("service-item-add"), QStringLiteral("AddEditServiceItemScreen")},
        {QStringLiteral("/service-items/edit/:id"), QStringLiteral("service-item-edit"), QStringLiteral("AddEditServiceItemScreen")},
        {QStringLiteral("/partners"), QStringLiteral("partners"), QStringLiteral("PartnersScreen")},
        {QStringLiteral("/currency"), QStringLiteral("currency"), QStringLiteral("CurrencyScreen")},
        {QStringLiteral("/tax"), QStringLiteral("tax"), QStringLiteral("TaxScreen")},
        {QStringLiteral("/users"), QStringLiteral("users"), QStringLiteral("UsersScreen")},
        {QStringLiteral("/settings"), QStringLiteral("settings"), QStringLiteral("SettingsScreen")},
        {QStringLiteral("/reconciliation"), QStringLiteral("reconciliation"), QStringLiteral("ReconciliationScreen")},
        {QStringLiteral("/categories"), QStringLiteral("categories"), QStringLiteral("CategoryListScreen")},
        {QStringLiteral("/categories/add"), QStringLiteral("category-add"), QStringLiteral("AddEditCategoryScreen")},
        {QStringLiteral("/categories/edit/:id"), QStringLiteral("category-edit"), QStringLiteral("AddEditCategoryScreen")},
        {QStringLiteral("/brands"), QStringLiteral("brands"), QStringLiteral("BrandListScreen")},
        {QStringLiteral("/units"), QStringLiteral("units"), QStringLiteral("UnitListScreen")},
        {QStringLiteral("/stock"), QStringLiteral("stock"), QStringLiteral("StockListScreen")},
        {QStringLiteral("/warehouses"), QStringLiteral("warehouses"), QStringLiteral("WarehousesScreen")},
        {QStringLiteral("/warehouses/transfers"), QStringLiteral("warehouse-transfers"), QStringLiteral("StockTransfersScreen")},
        {QStringLiteral("/warehouses/transfers/new"), QStringLiteral("warehouse-transfer-new"), QStringLiteral("StockTransferCreateScreen")},
        {QStringLiteral("/warehouses/transfers/:id"), QStringLiteral("warehouse-transfer-detail"), QStringLiteral("StockTransferDetailScreen")},
        {QStringLiteral("/returns/sales"), QStringLiteral("sales-returns"), QStringLiteral("SalesReturnListScreen")},
        {QStringLiteral("/returns/sales/create"), QStringLiteral("sales-return-create"), QStringLiteral("CreateSalesReturnScreen")},
        {QStringLiteral("/returns/sales/:id"), QStringLiteral("sales-return-detail"), QStringLiteral("SalesReturnDetailScreen")},
        {QStringLiteral("/returns/purchase"), QStringLiteral("purchase-returns"), QStringLiteral("PurchaseReturnListScreen")},
        {QStringLiteral("/returns/purchase/create"), QStringLiteral("purchase-return-create"), QStringLiteral("CreatePurchaseReturnScreen")},
        {QStringLiteral("/returns/purchase/:id"), QStringLiteral("purchase-return-detail"), QStringLiteral("PurchaseReturnDetailScreen")},
        {QStringLiteral("/more"), QStringLiteral("more"), QStringLiteral("MoreScreen")},
    }, true);
    return routes;
}

const QList<RouteDefinition> &AppRoutes::all()
{
    // The joined list is a separate one with its own elements. byName, byPattern and match take
    // their pointers from it, and they stay valid because the static list is never modified
    // afterwards.
    static const QList<RouteDefinition> routes = outsideShell() + insideShell();
    return routes;
}

const RouteDefinition *AppRoutes::byName(const QString &name)
{
    // Without this test an empty name would find the first unnamed row, "/purchase-invoices/new",
    // and open its screen by mistake.
    if (name.isEmpty())
        return nullptr;
    for (const RouteDefinition &r : all()) {
        if (r.name == name)
            return &r;
    }
    return nullptr;
}

// Compares the pattern text itself, so "/orders/:id" finds its route and the concrete path
// "/orders/7" gives null. Use match for real locations. The returned pointer belongs to the table
// and must not be deleted.
const RouteDefinition *AppRoutes::byPattern(const QString &pattern)
{
    for (const RouteDefinition &r : all()) {
        if (r.path == pattern)
            return &r;
    }
    return nullptr;
}

// Brings a location to the one form the other methods compare: a leading "/" and no trailing one,
// with query and fragment kept as they are. "orders/?tab=1" becomes "/orders?tab=1", and an empty
// string becomes "/". Applying it again changes nothing, so callers need not know whether a
// location was already normalized.
QString AppRoutes::normalizeLocation(const QString &location)
{
    QString path = location;
    QString rest;
    // The path is cut off first so that slashes in the query survive: in "/orders/?next=/a/" only
    // the slash before the "?" is dropped.
    const qsizetype cut = location.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    if (cut >= 0) {
        path = location.left(cut);
        rest = location.mid(cut);
    }
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    // The size test keeps the root: "///" shrinks to "/" and stops there instead of becoming
    // empty.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path + rest;
}

// Normalizes by itself, so a raw location may be passed: "orders/7/?tab=1#top" gives "/orders/7".
// The path is still percent-encoded, since decoding is left to match.
QString AppRoutes::pathOf(const QString &location)
{
    const QString normalized = normalizeLocation(location);
    const qsizetype cut = normalized.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    return cut >= 0 ? normalized.left(cut) : normalized;
}

// Tries the routes in table order and returns the first whose segments all fit. For
// "/vouchers/new" the row "/vouchers/new" is reached before "/vouchers/:id"; were they swapped,
// the voucher screen would open with the id "new". No fit gives none, which the router turns into
// the page-not-found page.
std::optional<RouteMatch> AppRoutes::match(const QString &location, QVariant extra)
{
    const QString normalized = normalizeLocation(location);
    const QString path = pathOf(normalized);
    const QStringList segments = segmentsOf(path);
    for (const RouteDefinition &r : all()) {
        const QStringList &pattern = patternSegments().value(&r);
        // Equal counts are required before the loop, which indexes both lists with the same i. It
        // also means that a parameter covers exactly one segment: "/orders/7/8" does not fit
        // "/orders/:id".
        if (pattern.size() != segments.size())
            continue;
        QMap<QString, QString> params;
        bool ok = true;
        // For "/" both lists are empty, the loop body does not run, and ok stays true, which is
        // how the splash route matches.
        for (qsizetype i = 0; i < pattern.size() && ok; ++i) {
            if (isParameter(pattern.at(i))) {
                // A parameter never takes an empty segment, so "/orders//refund" does not open the
                // refund screen with an empty id.
                if (segments.at(i).isEmpty())
                    ok = false;
                else
                    params.insert(pattern.at(i).mid(1), decoded(segments.at(i)));
            } else {
                // Literal segments are compared exactly, with case and without decoding, so
                // "/Orders" does not match "/orders".
                ok = pattern.at(i) == segments.at(i);
            }
        }
        if (!ok)
            continue;
        RouteMatch m;
        m.route = &r;
        // The location keeps its query and its percent-encoding, while the parameters filled in
        // below are decoded. Take values from the parameters rather than cutting them out of this
        // string.
        m.location = normalized;
        m.path = path;
        m.pathParameters = std::move(params);
        const qsizetype q = normalized.indexOf(QLatin1Char('?'));
        if (q >= 0) {
            // Cuts the query out between "?" and "#" and decodes it last. From
            // "/orders?q=a+b%2Bc#top" comes "q=a+b%2Bc", then "q=a%20b%2Bc", and the value reads
            // "a b+c". Replacing "+" after the decoding would also turn the real plus sign into a
            // blank.
            QString query = normalized.mid(q + 1);
            const qsizetype hash = query.indexOf(QLatin1Char('#'));
            if (hash >= 0)
                query.truncate(hash);
            // "+" is a blank in a query, as forms send it.
            query.replace(QLatin1Char('+'), QStringLiteral("%20"));
            const QUrlQuery parsed(query);
            // The pairs go into a list, not a map, so repeated keys and their order are kept.
            for (const auto &[key, value] : parsed.queryItems(QUrl::FullyDecoded))
                m.queryParameters.append({key, value});
        }
        // Moving inside the loop is fine because the next statement returns; a route that does not
        // fit leaves the extra untouched for the following ones.
        m.extra = std::move(extra);
        return m;
    }
    return std::nullopt;
}

// Builds a location that match can take apart again. "order-details" with id "A/7" and the query
// pair tab, items gives "/orders/A%2F7?tab=items". An unknown name or an unfilled path parameter
// gives none; path parameters that the pattern does not mention are ignored.
std::optional<QString> AppRoutes::namedLocation(const QString &name, const QMap<QString, QString> &pathParameters,
                                                const QList<std::pair<QString, QString>> &queryParameters)
{
    const RouteDefinition *route = byName(name);
    if (!route)
        return std::nullopt;
    QStringList parts;
    for (const QString &segment : segmentsOf(route->path)) {
        if (!isParameter(segment)) {
            parts.append(segment);
            continue;
        }
        // A missing key and an empty value are treated alike. An empty id would otherwise build
        // "/orders/", which normalizes to "/orders" and opens the list instead of the order.
        const QString value = pathParameters.value(segment.mid(1));
        if (value.isEmpty())
            return std::nullopt;
        // Encoding each value on its own keeps a "/", "?" or "#" inside it from being read as
        // structure when the location is split again.
        parts.append(QString::fromUtf8(QUrl::toPercentEncoding(value)));
    }
    // The pattern "/" has no segments, so the join is empty and the result is just "/".
    QString location = QLatin1Char('/') + parts.join(QLatin1Char('/'));
    if (!queryParameters.isEmpty()) {
        QStringList pairs;
        // Key and value are encoded separately, before "=" and "&" are added, so that these two
        // characters inside a value do not split the pair. A "+" becomes "%2B" and therefore is
        // not read as a blank by match. The pairs keep the order of the list, duplicates included.
        for (const auto &[key, value] : queryParameters)
            pairs.append(QString::fromUtf8(QUrl::toPercentEncoding(key)) + QLatin1Char('=') +
                         QString::fromUtf8(QUrl::toPercentEncoding(value)));
        location += QLatin1Char('?') + pairs.join(QLatin1Char('&'));
    }
    return location;
}

} // namespace velmora
