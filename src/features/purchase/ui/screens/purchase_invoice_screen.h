#pragma once

// Turns an approved purchase order into a supplier invoice: what is left to invoice, the amount
// paid now, the accounting entry it will make, and Create behind a confirmation. On success the
// screen closes with the new invoice's local id.

#include "features/purchase/data/purchase_invoice_service.h"
#include "shared/widgets/document_frame.h"

#include <QCoroTask>
#include <QPointer>

#include <optional>

namespace velmora {

class VButton;
class VTextController;
class VTextField;
class VText;

// The paid field's number: 0 for text that is not a finite decimal number.
double purchaseInvoicePaidInput(const QString &text);

class PurchaseInvoiceScreen : public DocumentFrame {
    Q_OBJECT
public:
    explicit PurchaseInvoiceScreen(QString purchaseOrderId, QWidget *parent = nullptr);
    ~PurchaseInvoiceScreen() override;

    const QString &purchaseOrderId() const { return _orderId; }
    bool showsLoading() const;
    // The error's text while the error view shows, else empty.
    QString errorText() const;
    VButton *retryButton() const { return _retry; }
    const std::optional<PurchaseInvoiceSummary> &summary() const { return _summary; }
    VTextField *paidField() const { return _paidField; }
    QString shownPaidText() const;
    QString remainingText() const;
    bool remainingIsOwed() const { return _remainingOwed; }
    // "label|debit|credit" per accounting row, the total row last.
    QStringList accountingRows() const { return _accountingRows; }
    bool totalRowBalanced() const { return _balanced; }
    QStringList itemNotes() const { return _itemNotes; }
    // The product named on each line, as shown.
    QStringList itemNames() const;
    VButton *createButton() const { return _create; }
    bool isProcessing() const { return _processing; }
    // The field's number kept between 0 and the grand total: what is shown and sent.
    double shownPaid() const;

    QCoro::Task<void> _create_();

private:
    void _build();
    void _updatePayment();
    void _snack(const QString &message, bool ok);

    QString _orderId;
    std::optional<PurchaseInvoiceSummary> _summary;
    bool _processing = false;
    VTextController *_paid;

    QStringList _accountingRows;
    QStringList _itemNotes;
    QList<QPointer<VText>> _itemNames;
    bool _balanced = false;
    bool _remainingOwed = false;

    VText *_errorText = nullptr;
    VButton *_retry = nullptr;
    QPointer<VTextField> _paidField;
    QPointer<VText> _paidBox;
    QPointer<VText> _remainingBox;
    QPointer<QWidget> _remainingFrame;
    VText *_bottomTotal = nullptr;
    VButton *_create = nullptr;
};

} // namespace velmora
