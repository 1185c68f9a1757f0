#pragma once

#include "features/reports/data/purchased_goods_repository.h"
#include "features/reports/ui/widgets/goods_report_screen.h"

namespace velmora {

// The purchased goods report at "/reports/purchased-goods": every purchased line of the range with
// its invoice, above three totals. A row opens its invoice or product; a draft invoice's line
// quantity and unit price are edited on the server, for a user who may edit purchases.
class PurchasedGoodsScreen : public GoodsReportScreen<PurchasedGoodsData, PurchasedGoodsItem, PurchasedGoodsRepository> {
    Q_OBJECT
public:
    explicit PurchasedGoodsScreen(QWidget *parent = nullptr);
};

} // namespace velmora
