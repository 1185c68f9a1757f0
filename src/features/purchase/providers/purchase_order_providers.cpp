/*
 * Edits the held purchase lines by copying: a change is made on a local vector that then goes to
 * setState, so the current list is not altered in place. The total is worked out from the current
 * lines at each call and stored nowhere.
 */
#include "features/purchase/providers/purchase_order_providers.h"

#include "features/purchase/data/purchase_references.h"

namespace velmora {

void PoItemsNotifier::addItem(PurchaseOrderItemInput item)
{
    std::vector<PurchaseOrderItemInput> next = state();
    next.push_back(std::move(item));
    setState(std::move(next));
}

void PoItemsNotifier::updateItem(int index, PurchaseOrderItemInput item)
{
    // An index equal to the size is refused as well, so an update cannot append a line.
    if (index < 0 || size_t(index) >= state().size())
        return;
    std::vector<PurchaseOrderItemInput> next = state();
    next[size_t(index)] = std::move(item);
    setState(std::move(next));
}

void PoItemsNotifier::removeItem(int index)
{
    if (index < 0 || size_t(index) >= state().size())
        return;
    std::vector<PurchaseOrderItemInput> next = state();
    next.erase(next.begin() + index);
    setState(std::move(next));
}

void PoItemsNotifier::clear()
{
    setState({});
}

void PoItemsNotifier::setItems(std::vector<PurchaseOrderItemInput> items)
{
    setState(std::move(items));
}

double PoItemsNotifier::totalAmount() const
{
    std::vector<double> totals;
    totals.reserve(state().size());
    for (const PurchaseOrderItemInput &item : state())
        totals.push_back(item.lineTotal());
    return purchaseSum(totals);
}

} // namespace velmora
