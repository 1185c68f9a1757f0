#pragma once

// The body of a stock take's report: its header, the item counts with the surplus and shortage
// totals, the view chips, and the lines as cards on a phone and as a table on a tablet, built only
// while in view.

#include "features/stock_take/data/stock_take_repository.h"
#include "shared/widgets/row_placing_area.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

namespace velmora {

class VChip;
class VEmptyState;
class VText;

// The figures of a report, over all of its lines whatever the view.
struct StockTakeReportFigures {
    int total = 0;
    int matched = 0;
    int withVariance = 0; // a variance that is not a number counts here
    double surplus = 0.0;  // the variances above 0, summed
    double shortage = 0.0; // the variances below 0, summed, without their sign

    static StockTakeReportFigures of(const StockTakeWithItems &take);
};

// "all", "matched" or "variance": the lines a view keeps, in their order.
std::vector<StockTakeItem> reportLines(const std::vector<StockTakeItem> &items, const QString &view);

// The body: the header, the summary and the view chips on top, then the lines, built only while
// in view, in the one scrolling column.
class StockTakeReportBody : public RowPlacingArea {
    Q_OBJECT
public:
    StockTakeReportBody(StockTakeWithItems take, bool tablet, std::function<void(QString)> onView, QWidget *parent = nullptr);

    void setView(const QString &view);
    const QString &view() const { return _view; }
    const StockTakeReportFigures &figures() const { return _figures; }
    const std::vector<StockTakeItem> &shownLines() const { return _shown; }
    bool isTablet() const { return _tablet; }
    QList<VChip *> chips() const { return _chips; }
    QWidget *top() const { return _top; }
    QWidget *tableHeader() const { return _tableHeader; }
    VEmptyState *emptyState() const { return _empty; }
    // The line widgets built now, in list order.
    QList<QWidget *> lineWidgets() const;
    // The texts of the summary: the three counts, then the surplus and the shortage.
    QStringList summaryTexts() const;
    QColor varianceCountColor() const;

protected:
    void placeRows() override;

private:
    QWidget *_lineWidget(const StockTakeItem &item, bool last);

    StockTakeWithItems _take;
    bool _tablet;
    std::function<void(QString)> _onView;
    QString _view = QStringLiteral("all");
    StockTakeReportFigures _figures;
    std::vector<StockTakeItem> _shown;
    QWidget *_top = nullptr;
    QList<VChip *> _chips;
    QWidget *_tableHeader = nullptr;
    VEmptyState *_empty = nullptr;
    QList<VText *> _summary;
    std::map<int, QWidget *> _built;
    int _rowHeight = 0;
};

} // namespace velmora
