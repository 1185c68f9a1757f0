#include "features/orders/providers/orders_view_mode.h"

namespace velmora {

std::shared_ptr<_OrdersViewModeController> _OrdersViewModeController::create()
{
    auto controller = std::make_shared<_OrdersViewModeController>();
    controller->_load(); // runs on by itself
    return controller;
}

} // namespace velmora
