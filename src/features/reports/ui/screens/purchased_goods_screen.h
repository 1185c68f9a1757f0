#pragma once

#include "features/reports/data/purchased_goods_repository.h"
#include "features/reports/ui/widgets/server_first_report_screen.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>

namespace velmora {

class ReportActionSheet;
class ReportRowTile;

// The purchased goods report at "/reports/purchased-goods": every purchased line of the range with
// its invoice, above three totals. A row opens its invoice or product; a draft invoice's line
// quantity and unit price are edited on the server, for a user who may edit purchases.
class PurchasedGoodsScreen : public ServerFirstReportScreen<PurchasedGoodsData> {
    Q_OBJECT
public:
    explicit PurchasedGoodsScreen(QWidget *parent = nullptr);

    QList<ReportRowTile *> tiles() const;
    QStringList summary() const;
    bool showsNoGoods() const;

    bool _canEdit(const PurchasedGoodsItem &item) const;
    ReportActionSheet *_showItemActions(const PurchasedGoodsItem &item);
    // The row of one line; built when it comes into view.
    ReportRowTile *_buildTile(const PurchasedGoodsItem &item, QWidget *parent);
    QCoro::Task<void> _showEditLineDialog(PurchasedGoodsItem item);
    QCoro::Task<void> _open(QString route, QString id, bool invoice);

protected:
    void retranslate() override;
    QWidget *buildContent(const PurchasedGoodsData &data) override;

private:
    ReportSource _source() const;
};

} // namespace velmora
