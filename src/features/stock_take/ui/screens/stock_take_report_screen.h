#pragma once

// The outcome of one stock take, read once: its header, the item counts with the surplus and
// shortage totals, and the lines (all, matched, or with a variance) as cards on a phone and as a
// table on a tablet. Nothing here changes anything.

#include "core/platform/provider_scope.h"
#include "features/stock_take/data/stock_take_repository.h"

#include <QAbstractScrollArea>
#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QString>
#include <QWidget>

#include <map>
#include <optional>
#include <vector>

class QStackedWidget;

namespace velmora {

class PageAppBar;
class VChip;
class VEmptyState;
class VLoadingShimmer;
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
class StockTakeReportBody : public QAbstractScrollArea {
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
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void _relayout();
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

class StockTakeReportScreen : public QWidget {
    Q_OBJECT
public:
    explicit StockTakeReportScreen(QString stockTakeId, QWidget *parent = nullptr);
    ~StockTakeReportScreen() override;

    PageAppBar *appBar() const { return _bar; }
    bool showsLoading() const;
    QString errorText() const;
    bool showsNoData() const;
    StockTakeReportBody *body() const { return _report; }
    const QString &view() const { return _view; }
    void setView(const QString &view);

private:
    QCoro::Task<void> _await(QFuture<std::optional<StockTakeWithItems>> future, quint64 generation);
    void _show(std::optional<StockTakeWithItems> take);

    QString _id;
    ProviderScope *_scope;
    PageAppBar *_bar = nullptr;
    QStackedWidget *_stack = nullptr;
    VLoadingShimmer *_shimmer = nullptr;
    VText *_error = nullptr;
    VEmptyState *_none = nullptr;
    StockTakeReportBody *_report = nullptr;
    QString _view = QStringLiteral("all");
    quint64 _generation = 0;
};

} // namespace velmora
