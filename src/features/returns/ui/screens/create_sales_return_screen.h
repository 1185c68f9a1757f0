#pragma once

// Goods a customer brings back, on their own or against one sale. Opened with a sale, the form
// starts from what that sale still has to give back and takes its customer.

#include "core/db/tables/orders_table.h"
#include "features/returns/ui/screens/return_form_screen.h"

namespace velmora {

class VChip;
class VText;

class CreateSalesReturnScreen : public ReturnFormScreen {
    Q_OBJECT
public:
    explicit CreateSalesReturnScreen(std::optional<QString> orderId = std::nullopt, QWidget *parent = nullptr);

    const std::optional<Order> &linkedOrder() const { return _linkedOrder; }
    const QString &refundMethod() const { return _refundMethod; }
    void setRefundMethod(QString method);

    QCoro::Task<void> _pickCustomer();
    QCoro::Task<void> _preloadFromOrderId(QString orderId);

protected:
    QCoro::Task<void> startUp() override;
    Texts texts() const override;
    ReturnSaveController::Create creator() const override;
    QString fallbackLocation() const override { return QStringLiteral("/returns/sales"); }
    void retranslateOwn() override;
    void pickParty() override;
    void unlinkSource() override;

private:
    std::optional<QString> _orderId;
    std::optional<Order> _linkedOrder;
    QString _refundMethod;
    VText *_refundLabel;
    std::vector<std::pair<QString, VChip *>> _refundChips;
};

} // namespace velmora
