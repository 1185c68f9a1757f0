#pragma once

// The purchase orders on the device that match the list's filter, live: a new, edited or deleted
// order, or a changed status, shows without a refresh. The filter lives as long as the screen;
// presets keep it under "purchase_orders". A card opens the order; the button opens a new one.
// Each card reads its supplier's name while it is built, so a long list reads the names of the
// cards in view only.

#include "core/db/tables/purchase_orders_table.h"
#include "features/purchase/data/purchase_orders_filter_state.h"
#include "features/purchase/ui/widgets/purchase_orders_active_chips.h"
#include "shared/filters/ui/filterable_list.h"

#include <QList>

namespace velmora {

class PoCard;
class VButton;

class PurchaseOrderListScreen : public FilterableList<PurchaseOrdersFilterState, PurchaseOrder, PurchaseOrdersActiveChips> {
    Q_OBJECT
public:
    static inline const QString screenKey = QStringLiteral("purchase_orders");

    explicit PurchaseOrderListScreen(QWidget *parent = nullptr);
    ~PurchaseOrderListScreen() override;

    VButton *newOrderButton() const { return _new; }
    const std::vector<PurchaseOrder> &orders() const { return rows(); }
    // The cards built now (those in view), in list order.
    QList<PoCard *> cards() const;

private:
    void _retranslate() override;
    QWidget *_buildItem(const PurchaseOrder &order, QWidget *parent) override;
    std::optional<QString> _suggestedPresetName() const override;

    VButton *_new = nullptr;
};

} // namespace velmora
