#pragma once

// The sheet in which one payment to a supplier is recorded: against an invoice (its remaining
// amount bounds the payment) or as a prepayment. Its texts are Arabic in both languages. It
// completes with the new payment's local id, or none when it is dismissed; a payment the server
// could not take yet is still recorded, queued by the store.
//
//     auto paying = showRecordSupplierPaymentSheet(this, supplierId, invoiceId, remaining, remaining);
//     const std::optional<QString> paymentId = co_await paying;

#include "core/db/tables/accounts_table.h"
#include "core/db/tables/contacts_table.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QComboBox;

namespace velmora {

class ContactRepository;
class SupplierPaymentRepository;
class TapBox;
class VButton;
class VText;
class VTextField;

struct RecordSupplierPaymentArgs {
    QString supplierId;
    std::optional<QString> purchaseInvoiceId; // none: a prepayment
    std::optional<double> maxAmount;          // the invoice's remaining amount
    std::optional<double> suggestedAmount;
};

class RecordSupplierPaymentSheet : public QWidget {
    Q_OBJECT
public:
    RecordSupplierPaymentSheet(RecordSupplierPaymentArgs args, std::shared_ptr<SupplierPaymentRepository> payments,
                               std::shared_ptr<ContactRepository> contacts, QWidget *parent = nullptr);

    // What the amount field starts with: the suggested amount, else the bound, as the number's
    // shortest text (a whole number keeps one decimal: "150.0"); empty for none or 0.
    static QString initialAmountText(std::optional<double> suggestedAmount, std::optional<double> maxAmount);

    VText *supplierName() const { return _supplierName; }
    QWidget *prepaymentBanner() const { return _banner; }
    QWidget *remainingCard() const { return _remaining; }
    VTextField *amountField() const { return _amount; }
    TapBox *accountBox() const { return _accountBox; }
    VText *accountText() const { return _accountText; }
    QComboBox *methodBox() const { return _method; }
    VTextField *chequeField() const { return _cheque; }
    bool showsChequeField() const;
    VTextField *notesField() const { return _notes; }
    VButton *confirmButton() const { return _confirm; }
    QString paymentMethod() const { return _methodValue; }
    QString accountId() const { return _accountId; }
    bool isSaving() const { return _saving; }

    // Opens the picker of the cash and bank accounts and keeps the one chosen.
    QCoro::Task<void> pickAccount();
    void setAccount(const QString &id, const QString &name);
    // What "تأكيد الدفع" does: the checks, then the recording, and the sheet closes with the id.
    QCoro::Task<void> submit();

private:
    QCoro::Task<void> _loadSupplierName();
    void _methodChosen(int index);
    void _setSaving(bool saving);
    void _refreshAccount();
    void _toast(const QString &message, bool ok);

    RecordSupplierPaymentArgs _args;
    std::shared_ptr<SupplierPaymentRepository> _payments;
    std::shared_ptr<ContactRepository> _contacts;
    bool _english = false;
    QString _methodValue = QStringLiteral("cash");
    QString _accountId;
    QString _accountName;
    bool _saving = false;

    VText *_supplierName = nullptr;
    QWidget *_banner = nullptr;
    QWidget *_remaining = nullptr;
    VTextField *_amount = nullptr;
    TapBox *_accountBox = nullptr;
    VText *_accountText = nullptr;
    QComboBox *_method = nullptr;
    VTextField *_cheque = nullptr;
    VTextField *_notes = nullptr;
    VButton *_confirm = nullptr;
};

// The cash and bank accounts a supplier is paid from, one row each; closes with the account
// chosen.
class PaymentAccountPickerSheet : public QWidget {
    Q_OBJECT
public:
    explicit PaymentAccountPickerSheet(std::vector<Account> accounts, QWidget *parent = nullptr);

    const std::vector<Account> &accounts() const { return _accounts; }
    // The text shown in place of the rows when there is none; null otherwise.
    VText *emptyText() const { return _empty; }
    void choose(int index);

private:
    std::vector<Account> _accounts;
    VText *_empty = nullptr;
};

// Opens the sheet over the window of `context`, with the stores of its scope.
QCoro::Task<std::optional<QString>> showRecordSupplierPaymentSheet(QWidget *context, QString supplierId,
                                                                   std::optional<QString> purchaseInvoiceId = std::nullopt,
                                                                   std::optional<double> maxAmount = std::nullopt,
                                                                   std::optional<double> suggestedAmount = std::nullopt);

} // namespace velmora
