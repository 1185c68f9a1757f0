#pragma once

// The supplier payments recorded on the device, narrowed and ordered by the payment filter, live:
// a payment recorded, synced, reversed or deleted anywhere shows, changes its pills or goes at
// once. A payment opens its voucher once the server has booked one, else its pending sheet; a
// swipe (in the list layout) or a long press takes it off: reversed on the server when the server
// holds it, deleted on the device with its queued request when it does not. The filter lives as
// long as the screen; presets keep it under "supplier_payments".

#include "core/db/tables/supplier_payments_table.h"
#include "features/purchase/data/supplier_payments_filter_state.h"
#include "features/purchase/ui/widgets/supplier_payments_active_chips.h"
#include "shared/filters/ui/filterable_list.h"

#include <QList>

namespace velmora {

class SupplierPaymentCard;
class SwipeToDeleteSurface;
class VButton;

class SupplierPaymentListScreen
    : public FilterableList<SupplierPaymentsFilterState, SupplierPayment, SupplierPaymentsActiveChips> {
    Q_OBJECT
public:
    static inline const QString screenKey = QStringLiteral("supplier_payments");

    explicit SupplierPaymentListScreen(QWidget *parent = nullptr);
    ~SupplierPaymentListScreen() override;

    VButton *newPaymentButton() const { return endActionButton(); }
    const std::vector<SupplierPayment> &payments() const { return rows(); }
    const SupplierPaymentNames &names() const { return _names; }
    // The cards built now (those in view), in list order, and the swipe surfaces around them.
    QList<SupplierPaymentCard *> cards() const;
    QList<SwipeToDeleteSurface *> swipeSurfaces() const;

    // Asks, then reverses or deletes; true when the payment went.
    QCoro::Task<bool> _confirmDelete(SupplierPayment payment);
    void _onDeletePayment(SupplierPayment payment);
    void _openPayment(const SupplierPayment &payment);
    // The voucher a synced payment's link names, resolved to the local voucher first.
    QCoro::Task<void> _openVoucher(QString link);

private:
    void _endActionTapped() override;
    QWidget *_buildItem(const SupplierPayment &payment, QWidget *parent) override;
    void _rowsShown() override;
    QCoro::Task<void> _resolveMaps(int generation);
    void _toast(const QString &message, bool ok);

    SupplierPaymentNames _names;
};

} // namespace velmora
