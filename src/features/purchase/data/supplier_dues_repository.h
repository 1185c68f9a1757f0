#pragma once

// What the business owes its suppliers, read from the journal and stored nowhere: the lines posted
// to the default accounts-payable account by the vouchers a contact's statement counts too (a
// reversed voucher and its reversal count for neither), per contact. Credit is what the business
// took on, debit what it paid; a positive balance is owed to the contact. Only reads.

#include "core/db/app_database.h"
#include "core/db/query_executor.h"
#include "core/db/repository_sources.h"
#include "core/platform/provider_scope.h"
#include "features/purchase/data/purchase_sources.h"
#include "core/utils/money.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace velmora {

class AccountRepository;

// One contact's lines on the payables account.
struct SupplierDueSummary {
    QString contactId;
    QString name; // the contact id when no contact row has that id
    double totalCredit = 0.0;
    double totalDebit = 0.0;
    double balance = 0.0; // totalCredit - totalDebit

    bool operator==(const SupplierDueSummary &) const = default;
};

// One voucher line on the payables account.
struct SupplierTransaction {
    QString voucherId;
    QString voucherNumber;
    QString type;
    QDateTime date;
    double debit = 0.0;
    double credit = 0.0;
};

// The exact sums of a contact's payables lines.
struct SupplierLedgerTotals {
    Money credit;
    Money debit;
    Money balance() const { return credit - debit; }
};

class SupplierDuesRepository : public PurchaseStore {
public:
    // The database and the account store.
    using Sources = PurchaseSources;

    explicit SupplierDuesRepository(Sources sources);
    virtual ~SupplierDuesRepository() = default;

    // One summary per contact with a line on the payables account (whatever its flags or balance),
    // largest balance first; empty without a payables account.
    QCoro::Task<std::vector<SupplierDueSummary>> getSupplierDues() const;
    // The contact's lines on the payables account, newest voucher date first; empty without a
    // payables account.
    QCoro::Task<std::vector<SupplierTransaction>> getSupplierTransactions(QString contactId) const;

    // The sums of one contact's approved lines on the account, in thousandths added as whole
    // numbers: exact however many lines there are.
    static QCoro::Task<SupplierLedgerTotals> payablesBalance(QueryExecutor executor, QString accountId, QString contactId);

private:
    QCoro::Task<std::optional<QString>> _payablesAccountId() const;

};

std::shared_ptr<SupplierDuesRepository> makeSupplierDuesRepository(Ref &ref);

inline const Provider<std::shared_ptr<SupplierDuesRepository>> supplierDuesRepositoryProvider{
    "supplierDuesRepositoryProvider", &makeSupplierDuesRepository};

} // namespace velmora
