#pragma once

// Goods a customer brings back, on their own or against one sale. Opened with a sale, or loaded
// from one of the latest completed sales, the form starts from what that sale still has to give
// back and takes its customer, and then adds only lines of that sale, no more of each than is
// left; without a sale, lines are added one product at a time, at the selling price with the
// product's tax.

#include "core/db/tables/orders_table.h"
#include "features/orders/data/sale_give_back.h"
#include "features/returns/ui/screens/return_form_screen.h"

namespace velmora {

class VButton;
class VChip;
class VText;

class CreateSalesReturnScreen : public ReturnFormScreen {
    Q_OBJECT
public:
    explicit CreateSalesReturnScreen(std::optional<QString> orderId = std::nullopt, QWidget *parent = nullptr);

    const std::optional<Order> &linkedOrder() const { return _linkedOrder; }
    const QString &refundMethod() const { return _refundMethod; }
    void setRefundMethod(QString method);

    VButton *loadFromOrderButton() const { return _loadFromOrderButton; }

    QCoro::Task<void> _pickCustomer();
    QCoro::Task<void> _preloadFromOrderId(QString orderId);
    QCoro::Task<void> _loadFromOrder();
    QCoro::Task<void> _addItem();

protected:
    QCoro::Task<void> startUp() override;
    Texts texts() const override;
    ReturnSaveController::Create creator() const override;
    QString fallbackLocation() const override { return QStringLiteral("/returns/sales"); }
    void retranslateOwn() override;
    void pickParty() override;
    void addLine() override;
    void unlinkSource() override;

private:
    std::optional<QString> _orderId;
    std::optional<Order> _linkedOrder;
    std::optional<SaleBalance> _saleBalance; // what the linked sale had left when it was loaded
    QString _refundMethod;
    VText *_refundLabel;
    VButton *_loadFromOrderButton;
    std::vector<std::pair<QString, VChip *>> _refundChips;
};

} // namespace velmora
