#pragma once

#include "features/reports/data/sold_goods_repository.h"
#include "features/reports/ui/widgets/goods_report_screen.h"

namespace velmora {

// The sold goods report at "/reports/sold-goods": every sold line of the range with its order,
// above three totals. A row opens its order or product; a pending order's line quantity is edited
// on the server, for a user who may edit orders.
class SoldGoodsScreen : public GoodsReportScreen<SoldGoodsData, SoldGoodsItem, SoldGoodsRepository> {
    Q_OBJECT
public:
    explicit SoldGoodsScreen(QWidget *parent = nullptr);
};

} // namespace velmora
