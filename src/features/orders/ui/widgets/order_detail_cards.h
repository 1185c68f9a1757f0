#pragma once

// The cards of one sale's detail (its state, payment, information, lines and bill) and the
// buttons under the bill.

#include "features/orders/data/order_repository.h"
#include "features/pos/data/receipt_builder.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace velmora {

class ProviderScope;
class VButton;

namespace order_detail_ui {

QWidget *statusHeaderCard(const Order &o, QWidget *parent);
QWidget *paymentSummaryCard(const Order &o, int scale, QWidget *parent);
QWidget *orderInfoCard(const Order &o, QWidget *parent);
QWidget *paymentInfoCard(const Order &o, QWidget *parent);
QWidget *itemsCard(const OrderWithItems &order, int scale, QWidget *parent);
QWidget *billingSummaryCard(const OrderWithItems &order, int scale, QWidget *parent);
// The base currency's places, two when none is known.
int baseScale(ProviderScope *scope);
bool present(const std::optional<QString> &text);

} // namespace order_detail_ui

// The buttons under the bill; they act on the order shown.
class _ActionButtons : public QWidget {
    Q_OBJECT
public:
    _ActionButtons(OrderWithItems order, QWidget *parent);

    VButton *printButton() const { return _print; }
    VButton *statusButton() const { return _status; }
    VButton *refundButton() const { return _refund; }

    // Offers the allowed changes of the order's status and writes the one chosen.
    QCoro::Task<void> _showStatusDialog(Order order);
    // The stored sale's receipt in the print dialog.
    void _onPrint();
    // The receipt _onPrint opens the dialog with.
    ReceiptData receipt() const;

private:
    OrderWithItems _order;
    VButton *_print = nullptr;
    VButton *_status = nullptr;
    VButton *_refund = nullptr;
};

// The options of the status dialog, in the order offered; its content ends the dialog with the
// chosen status.
class _StatusDialogContent : public QWidget {
    Q_OBJECT
public:
    _StatusDialogContent(const QStringList &statuses, QWidget *parent = nullptr);
    const QStringList &statuses() const { return _statuses; }
    QList<QWidget *> options() const { return _options; }
    void choose(int index);

private:
    QStringList _statuses;
    QList<QWidget *> _options;
};

} // namespace velmora
