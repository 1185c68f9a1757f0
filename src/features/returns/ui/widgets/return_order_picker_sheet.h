#pragma once

// Chooses the sale a sales return is loaded from, among the sales it is given, narrowed as the
// user types: a sale stays when its server id or its local id contains the text, in the same
// letter case. A sale returned in full is shown struck through and cannot be chosen; one partly
// returned says so. The sheet rises to 70 % of the window and may take up to 95 % of it.

#include "core/db/tables/orders_table.h"
#include "features/returns/ui/widgets/return_picker_parts.h"

#include <QCoroTask>

#include <optional>
#include <vector>

namespace velmora {

class ReturnOrderPickerSheet : public ReturnSearchPicker {
    Q_OBJECT
public:
    explicit ReturnOrderPickerSheet(std::vector<Order> orders, QWidget *parent = nullptr);

    static ReturnOrderPickerSheet *open(QWidget *context, std::vector<Order> orders);
    // None when the sheet is closed without a choice.
    static QCoro::Task<std::optional<Order>> show(QWidget *context, std::vector<Order> orders);

    static bool matches(const Order &order, const QString &query);
    // How a sale is named to the user: its server id, or the first eight characters of its local id.
    static QString labelOf(const Order &order);

    void setQuery(const QString &query) override;
    void choose(int index);

private:
    std::vector<Order> _orders;
    QString _ordersWord;
};

} // namespace velmora
