#pragma once

// What the supplier payment screens watch: a supplier's balance, the dues of every supplier and
// one supplier's transactions. Each is computed once per listener and does not follow later
// changes of the journal: a screen invalidates it after a payment, and the live event
// "contact.balance_changed" invalidates the balance of the contact it names.

#include "core/platform/provider_scope.h"
#include "core/platform/task_future.h"
#include "features/purchase/data/supplier_dues_repository.h"
#include "features/purchase/data/supplier_payment_repository.h"

#include <QFuture>
#include <QString>

#include <vector>

namespace velmora {

// By the supplier's local contact id: positive while the business owes it.
inline const ProviderFamily<QFuture<double>, QString> supplierBalanceProvider{
    "supplierBalanceProvider",
    [](Ref &ref, QString supplierId) { return toFuture(ref.watch(supplierPaymentRepositoryProvider)->getSupplierBalance(supplierId)); },
    ProviderLifetime::AutoDispose};

inline const Provider<QFuture<std::vector<SupplierDueSummary>>> supplierDuesProvider{
    "supplierDuesProvider", [](Ref &ref) { return toFuture(ref.watch(supplierDuesRepositoryProvider)->getSupplierDues()); },
    ProviderLifetime::AutoDispose};

inline const ProviderFamily<QFuture<std::vector<SupplierTransaction>>, QString> supplierTransactionsProvider{
    "supplierTransactionsProvider",
    [](Ref &ref, QString contactId) {
        return toFuture(ref.watch(supplierDuesRepositoryProvider)->getSupplierTransactions(contactId));
    },
    ProviderLifetime::AutoDispose};

} // namespace velmora
