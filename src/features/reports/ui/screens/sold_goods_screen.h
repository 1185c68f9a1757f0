#pragma once

#include "features/reports/data/sold_goods_repository.h"
#include "features/reports/ui/widgets/server_first_report_screen.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>

namespace velmora {

class ReportActionSheet;
class ReportRowTile;

// The sold goods report at "/reports/sold-goods": every sold line of the range with its order,
// above three totals. A row opens its order or product; a pending order's line quantity is edited
// on the server, for a user who may edit orders.
class SoldGoodsScreen : public ServerFirstReportScreen<SoldGoodsData> {
    Q_OBJECT
public:
    explicit SoldGoodsScreen(QWidget *parent = nullptr);

    QList<ReportRowTile *> tiles() const;
    QStringList summary() const;
    bool showsNoGoods() const;

    // Whether the line edit is offered for a row of the figures shown: the server's rows of
    // pending orders only, and only to a user holding the order and report permissions.
    bool _canEdit(const SoldGoodsItem &item) const;
    // The actions of a row (opened by a tap).
    ReportActionSheet *_showItemActions(const SoldGoodsItem &item);
    // The row of one line; built when it comes into view.
    ReportRowTile *_buildTile(const SoldGoodsItem &item, QWidget *parent);
    QCoro::Task<void> _showEditLineDialog(SoldGoodsItem item);
    QCoro::Task<void> _open(QString route, QString id, bool order);

protected:
    void retranslate() override;
    QWidget *buildContent(const SoldGoodsData &data) override;
};

} // namespace velmora
