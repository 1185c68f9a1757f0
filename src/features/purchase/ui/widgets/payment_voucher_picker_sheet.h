#pragma once

// The first step of paying a supplier from its dues: the supplier's open purchase invoices with
// what each still wants, one to pay, or a prepayment without invoice. Both open the record-payment
// sheet; the picker closes with the payment id that sheet gives back and stays open otherwise. An
// invoice's figures and status read as on the invoice list's card, in the screen's language; the
// sheet's other texts are Arabic in both languages. The list follows the invoices while it is open.

#include "core/db/query_executor.h"
#include "core/db/tables/purchase_invoices_table.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QStackedWidget;
class QVBoxLayout;

namespace velmora {

class SupplierPaymentRepository;
class VEmptyState;

class PaymentVoucherPickerSheet : public QWidget {
    Q_OBJECT
public:
    PaymentVoucherPickerSheet(QString supplierId, std::optional<QString> subtitle,
                              std::shared_ptr<SupplierPaymentRepository> payments, QWidget *parent = nullptr);

    // Until the first list arrives.
    bool isLoading() const { return _loading; }
    const std::vector<PurchaseInvoice> &invoices() const { return _invoices; }
    VEmptyState *emptyState() const { return _empty; }
    // The rows shown, in order.
    QList<QWidget *> invoiceRows() const;
    QWidget *prepaymentStrip() const { return _prepayment; }

    // Opens the record-payment sheet for the invoice at that position, bounded by its remaining
    // amount; for none, for a prepayment.
    QCoro::Task<void> pay(std::optional<int> index);

private:
    void _show(std::vector<PurchaseInvoice> invoices);

    QString _supplierId;
    std::shared_ptr<SupplierPaymentRepository> _payments;
    std::vector<PurchaseInvoice> _invoices;
    bool _loading = true;
    WatchSubscription _watch;
    QStackedWidget *_body = nullptr;
    QWidget *_list = nullptr;
    QVBoxLayout *_rows = nullptr;
    VEmptyState *_empty = nullptr;
    QWidget *_prepayment = nullptr;
};

// Opens the picker over the window of `context`; the new payment's id, or none when dismissed.
QCoro::Task<std::optional<QString>> showPaymentVoucherPickerSheet(QWidget *context, QString supplierId,
                                                                  std::optional<QString> subtitle);

} // namespace velmora
