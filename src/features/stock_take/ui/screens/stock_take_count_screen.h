#pragma once

// Where the staff enter what they counted: the lines of one stock take, narrowed by a search or a
// scanned code, with how far the count has got and how many lines match. Every change of a count
// is stored at once; the stock take is completed (then its report takes this screen's place) or
// cancelled from here.

#include "core/db/tables/stock_takes_table.h"
#include "core/platform/provider_scope.h"
#include "features/stock_take/ui/widgets/count_line_list.h"
#include "features/stock_take/ui/widgets/count_progress_parts.h"
#include "shared/widgets/document_frame.h"
#include "shared/widgets/document_steps.h"

#include <QAbstractScrollArea>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QMenu;
class QStackedWidget;
class QToolButton;

namespace velmora {

class VButton;
class VEmptyState;
class VSearchBar;
class VText;
class VTextController;

class StockTakeCountScreen : public DocumentFrame {
    Q_OBJECT
public:
    explicit StockTakeCountScreen(QString stockTakeId, QWidget *parent = nullptr);
    ~StockTakeCountScreen() override;

    const QString &stockTakeId() const { return _id; }
    QToolButton *scanButton() const { return _scan; }
    QMenu *overflowMenu() const { return _menu; }
    VSearchBar *searchBar() const { return _search; }
    bool showsLoading() const;
    QString errorText() const;
    bool showsEmptyState() const;
    VEmptyState *emptyState() const { return _empty; }
    CountLineList *lineList() const { return _list; }
    QList<CountItemCard *> cards() const;
    // The progress strip: hidden without lines.
    QWidget *progressStrip() const { return _strip; }
    QString progressText() const;
    QString percentText() const;
    double progressRatio() const { return _ratio; }
    QWidget *bottomBar() const { return _bottom; }
    int matchedCount() const { return _matched; }
    int varianceCount() const { return _withVariance; }
    QColor varianceCountColor() const;
    VButton *completeButton() const { return _bottom->completeButton(); }
    const QString &query() const { return _query; }

    // What the search field delivers, and what a scan sets: only lines whose name contains it.
    void setQuery(const QString &query);
    QCoro::Task<void> completeStockTake();
    QCoro::Task<void> cancelStockTake();
    QCoro::Task<void> scanBarcode();

private:
    void _showLines();
    void _applyQuery();
    void _retranslate();
    void _refreshBottom();

    QString _id;
    // Completing shows on the bottom bar; a cancel, asked from the menu, does not.
    DocumentSteps _completing;
    DocumentSteps _cancelling;
    QToolButton *_scan = nullptr;
    QMenu *_menu = nullptr;
    VText *_error = nullptr;
    VTextController *_searchText = nullptr;
    VSearchBar *_search = nullptr;
    CountProgressStrip *_strip = nullptr;
    QStackedWidget *_lines = nullptr;
    CountLineList *_list = nullptr;
    VEmptyState *_empty = nullptr;
    CountTotalsBar *_bottom = nullptr;

    std::shared_ptr<const std::vector<StockTakeItem>> _all = std::make_shared<const std::vector<StockTakeItem>>();
    std::vector<QString> _lowerNames; // of _all, made when a search needs them
    QString _query;
    double _ratio = 0.0;
    int _counted = 0;
    int _matched = 0;
    int _withVariance = 0;
};

// The share of lines counted as a whole percentage, halves away from zero: 1 of 3 is 33.
int countedPercent(int counted, int total);

} // namespace velmora
