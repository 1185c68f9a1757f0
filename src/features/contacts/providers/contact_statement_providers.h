#pragma once

// What the contact detail screen reads of a contact's account: the statement lines, the balance
// summary and its age, the contact's orders and the ids of its orders and purchases holding chosen
// products, with the statement's date range, the contact's statement filter and its product
// choice.
//
// The statement prefers the device's lines and asks the server only when there are none; the
// balance prefers the server's totals whenever the device is online. Either server call is given
// kServerAnswerLimit on the scope's clock; an answer later than that, or a failure, yields the
// local figures without an error, and the late answer is dropped when it comes.

#include "core/db/tables/orders_table.h"
#include "core/db/tables_revision.h"
#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"
#include "core/platform/state_controller.h"
#include "core/platform/state_provider.h"
#include "core/platform/task_future.h"
#include "features/contacts/data/contact_statement_filter_state.h"
#include "features/contacts/data/contact_statement_repository.h"
#include "features/contacts/data/statement_entry.h"
#include "shared/filters/notifier_family.h"

#include <QDateTime>
#include <QFuture>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <vector>

namespace velmora {

inline constexpr std::chrono::milliseconds kServerAnswerLimit{4000};

// The days a statement shows; both ends local date-times, of which only the dates count.
struct StatementDateRange {
    QDateTime start;
    QDateTime end;

    bool operator==(const StatementDateRange &) const = default;
};

// One range for every contact: dates chosen on one statement carry over to the next contact opened.
inline const StateProvider<std::optional<StatementDateRange>> statementDateRangeProvider{
    "statementDateRangeProvider", std::nullopt};

// Moves on after each burst of writes to what a contact's figures are read from (its vouchers and
// their lines, the contacts, the queue that says what still waits to be sent), on this device or by
// a pull: the statement and both balances are read again.
inline const StateNotifierProvider<TablesRevision> contactLedgerRevisionProvider{
    "contactLedgerRevisionProvider", [](Ref &ref) {
        return std::make_shared<TablesRevision>(ref.watch(appDatabaseProvider), ref.read(clockProvider),
                                                TableSet{"vouchers", "voucher_items", "contacts", "sync_queue"});
    }};

// Per contact id, for the life of the scope.
inline const NotifierProviderFamily<StateController<ContactStatementFilterState>> contactStatementFilterProvider{
    "contactStatementFilterProvider",
    [](Ref &, QString) { return std::make_shared<StateController<ContactStatementFilterState>>(ContactStatementFilterState{}); }};

// The products the orders and purchases tabs narrow to, per contact id; empty: no narrowing.
inline const NotifierProviderFamily<StateController<QStringList>> contactItemFilterProductIdsProvider{
    "contactItemFilterProductIdsProvider", [](Ref &, QString) { return std::make_shared<StateController<QStringList>>(QStringList()); }};

// The key of the narrowing providers: a contact and the products chosen for it.
struct ContactProducts {
    QString contactId;
    QStringList productIds;

    QString familyKey() const;
};

struct ContactPurchaseIds {
    QSet<QString> invIds; // purchase invoices
    QSet<QString> poIds;  // purchase orders

    bool operator==(const ContactPurchaseIds &) const = default;
};

QFuture<std::vector<StatementEntry>> buildContactStatement(Ref &ref, QString contactId);
QFuture<ContactBalanceSummary> buildContactBalance(Ref &ref, QString contactId);
QFuture<std::optional<QDateTime>> buildContactBalanceLastUpdated(Ref &ref, QString contactId);
QFuture<std::optional<QSet<QString>>> buildContactOrderIdsWithProducts(Ref &ref, ContactProducts key);
QFuture<std::optional<ContactPurchaseIds>> buildContactPurchaseIdsWithProducts(Ref &ref, ContactProducts key);

// The local lines within statementDateRangeProvider; with none, the server's lines when the device
// is online and the server answers in time; else none. Not recomputed when connectivity changes.
inline const ProviderFamily<QFuture<std::vector<StatementEntry>>, QString> contactStatementProvider{
    "contactStatementProvider", &buildContactStatement, ProviderLifetime::AutoDispose};

// Offline, or while some of the contact's work waits to be sent, the local summary (with the count
// of what waits); online, the server's closing balance and totals when it answers in time, else
// the local summary. Recomputed whenever the device goes online or offline and after writes.
inline const ProviderFamily<QFuture<ContactBalanceSummary>, QString> contactBalanceProvider{
    "contactBalanceProvider", &buildContactBalance, ProviderLifetime::AutoDispose};

// The device's own summary, never the server's (the contact card's figure).
inline const ProviderFamily<QFuture<ContactBalanceSummary>, QString> contactLocalBalanceProvider{
    "contactLocalBalanceProvider",
    [](Ref &ref, QString contactId) {
        ref.watch(contactLedgerRevisionProvider);
        return toFuture(ref.watch(contactStatementRepositoryProvider)->getBalance(contactId));
    },
    ProviderLifetime::AutoDispose};

// How fresh the balance is: the later of the contacts' last pull and the contact's own change (the
// contact's when they are equal); none when neither is known.
inline const ProviderFamily<QFuture<std::optional<QDateTime>>, QString> contactBalanceLastUpdatedProvider{
    "contactBalanceLastUpdatedProvider", &buildContactBalanceLastUpdated, ProviderLifetime::AutoDispose};

inline const ProviderFamily<QFuture<std::vector<Order>>, QString> contactOrdersProvider{
    "contactOrdersProvider",
    [](Ref &ref, QString contactId) { return toFuture(ref.watch(contactStatementRepositoryProvider)->getOrdersForContact(contactId)); },
    ProviderLifetime::AutoDispose};

// The contact's orders holding any of the products; none (no narrowing) for no products.
inline const ProviderFamily<QFuture<std::optional<QSet<QString>>>, ContactProducts> contactOrderIdsWithProductsProvider{
    "contactOrderIdsWithProductsProvider", &buildContactOrderIdsWithProducts, ProviderLifetime::AutoDispose};

// The contact's purchase invoices and purchase orders holding any of the products; none for no
// products.
inline const ProviderFamily<QFuture<std::optional<ContactPurchaseIds>>, ContactProducts> contactPurchaseIdsWithProductsProvider{
    "contactPurchaseIdsWithProductsProvider", &buildContactPurchaseIdsWithProducts, ProviderLifetime::AutoDispose};

} // namespace velmora
