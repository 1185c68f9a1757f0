#pragma once

// The sheet of a supplier payment the server has not confirmed: the payment, the state of its
// latest queue entry, and two ways on: send it again, or take it off the device. Its texts are
// Arabic in both languages. A payment the server holds by now is reversed there rather than only
// deleted here, so the server's payment never outlives the device's.

#include "core/db/tables/supplier_payments_table.h"
#include "core/db/tables/sync_queue_table.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QVBoxLayout;

namespace velmora {

class SupplierPaymentRepository;
class VButton;
class VText;

class PendingPaymentSheet : public QWidget {
    Q_OBJECT
public:
    PendingPaymentSheet(SupplierPayment payment, std::shared_ptr<SupplierPaymentRepository> payments, QWidget *parent = nullptr);

    const SupplierPayment &payment() const { return _payment; }
    // The payment's rows as "label: value", in order.
    QStringList rowTexts() const { return _rows; }
    bool isLoading() const { return _loading; }
    bool isBusy() const { return _busy; }
    const std::optional<SyncQueueData> &entry() const { return _entry; }
    // "لا توجد محاولة إرسال بعد." without an entry; the entry's rows otherwise.
    QStringList attemptTexts() const;
    VButton *retryButton() const { return _retry; }
    VButton *deleteButton() const { return _delete; }

    QCoro::Task<void> retry();
    // Asks first; a payment the server never had is deleted with its queue entries, one it holds is
    // reversed.
    QCoro::Task<void> remove();

private:
    QCoro::Task<void> _load();
    void _showAttempt();
    void _setBusy(bool busy);
    void _closeWith(const QString &message, bool ok);
    void _toast(const QString &message, bool ok);

    SupplierPayment _payment;
    std::shared_ptr<SupplierPaymentRepository> _payments;
    QStringList _rows;
    std::optional<SyncQueueData> _entry;
    bool _loading = true;
    bool _busy = false;
    QWidget *_attempt = nullptr;
    QVBoxLayout *_attemptColumn = nullptr;
    QStringList _attemptTexts;
    VButton *_retry = nullptr;
    VButton *_delete = nullptr;
};

// Opens the sheet over the window of `context`; completes when it closes.
QCoro::Task<void> showPendingPaymentSheet(QWidget *context, SupplierPayment payment);

} // namespace velmora
