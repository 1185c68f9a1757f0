#pragma once

// The tenant's route table, and what its parts share. Every FakeTenant is made with it
// (installTenantRoutes); the parts live in fake_tenant_routes.cpp (session, sync, catalogue,
// parties, ledger), fake_tenant_documents.cpp (sales, purchasing, returns, stock documents,
// supplier payments, HR and the small registers) and fake_tenant_reports.cpp (the reports).
//
// The tenant keeps one store per entity, named as the server names the entity in the unified pull
// and the deletions feed. Records keep the device's field names where the pulls read them back
// under the same names; where a pull reads another name (a contact's "name", an order's
// "order_details") the server's form is stored beside what the device sent.

#include "support/fake_tenant.h"

#include <functional>
#include <optional>

namespace velmora::test {

void installTenantRoutes(FakeTenant &tenant);

namespace tenant_routes {

void installSession(FakeTenant &t);
void installCatalogue(FakeTenant &t);
void installParties(FakeTenant &t);
void installLedger(FakeTenant &t);
void installReports(FakeTenant &t);
void installSales(FakeTenant &t);
void installPurchasing(FakeTenant &t);
void installStock(FakeTenant &t);
void installPeople(FakeTenant &t);
void installRegisters(FakeTenant &t);

// ---- reading what arrives ----

// A text as it is, null as empty, anything else in its JSON form.
QString text(const Json &value);
// A member, null when absent (or when the value is no object).
Json member(const Json &object, const char *key);
// An id given as a number or as a numeric text; 0 otherwise.
qint64 idOf(const Json &value);
// A number given as a number or a numeric text; the fallback otherwise.
double number(const Json &object, const char *key, double fallback = 0.0);
// Whether two ids name the same record (1000 and "1000" do); null only equals null.
bool sameId(const Json &a, const Json &b);
// The body when it is a JSON object.
std::optional<Json> objectBody(const RecordedRequest &r);
// The object body with the create's key: a server keeps the key a record was made under and shows
// it in its lists, where the device finds its own copy by it.
std::optional<Json> keyedBody(const RecordedRequest &r);
// The record named by the body's member (the "id" of most writes), or by a query item for the
// deletes sent as a GET.
qint64 bodyId(const RecordedRequest &r, const char *key = "id");
qint64 pathId(const RecordedRequest &r, const char *name = "id");
// The places of the tenant's base currency ("decimal_places" of the currency marked "is_base"), 2
// when it has none; and an amount rounded to them, as the server keeps money.
int moneyPlaces(FakeTenant &t);
double roundMoney(FakeTenant &t, double amount);
// A record's fields without the device's naming of it ("id", "local_id").
Json withoutDeviceIds(Json body);

// ---- answering ----

ScriptedResponse refusal(int status, const QString &message);
// {"success": true} and the members given.
ScriptedResponse accepted(int status, Json members);
// {"success": true, "data": record}
ScriptedResponse withData(int status, const Json &record);

// ---- what a write does beside itself ----

// Moves a product's stock by delta: the product's "quantity", its variant's (when one is named) and
// the row of the warehouse in "warehouse_stocks" (the default warehouse when none is named; none
// when the tenant has no warehouse).
void moveStock(FakeTenant &t, const Json &productId, const Json &variantId, const Json &warehouseId, double delta);
// The first record of the store that satisfies the test.
std::optional<Json> findRecord(FakeTenant &t, const QString &store, const std::function<bool(const Json &)> &test);
// The id of the account whose "default_for" is the role ("main_cash", "sales_revenue"…), or null.
Json defaultAccount(FakeTenant &t, const char *role);
// The number a document gets: the prefix, "-" and its id ("PO-1000").
std::string documentNumber(const char *prefix, qint64 id);
// Moves the balances of a voucher's accounts as its approval does (sign 1) or its reversal undoes
// (sign -1): an account of nature "debit" by debit − credit, any other by credit − debit.
void postVoucherLines(FakeTenant &t, const Json &lines, double sign);
// A journal entry naming a contact moves the contact's balance by its receivable and payable lines.
void postContactBalance(FakeTenant &t, const Json &voucher, const Json &lines);
// A voucher the server books for a document, approved and posted, with its lines named by account.
Json bookVoucher(FakeTenant &t, Json fields, const Json &lines);
// The lines with each account's name beside its id, as the voucher list serves them.
Json namedLines(FakeTenant &t, const Json &lines);
// The record with the lines under `key` naming their goods as the document lists serve them: the
// product's name in "product_name" (unless the line has one) and the product (and variant) nested
// with its id and name.
Json withProductNames(FakeTenant &t, Json record, const char *key = "items");

} // namespace tenant_routes

} // namespace velmora::test
