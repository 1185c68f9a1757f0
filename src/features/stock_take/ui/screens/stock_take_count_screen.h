#pragma once

// Where the staff enter what they counted: the lines of one stock take, narrowed by a search or a
// scanned code, with how far the count has got and how many lines match. Every change of a count
// is stored at once; the stock take is completed (then its report takes this screen's place) or
// cancelled from here.

#include "core/db/tables/stock_takes_table.h"
#include "core/platform/provider_scope.h"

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

class PageAppBar;
class StepperButton;
class VButton;
class VEmptyState;
class VLoadingShimmer;
class VMonoText;
class VSearchBar;
class VText;
class VTextController;
class VTextField;
class VariancePill;

// The counts written but not yet seen back from the store, per line. Every keystroke writes and the
// store gives all lines back after each write, so while the user types on, the lines that arrive
// carry counts the field has already gone past: 9 arrives while the field reads 987. Those must not
// replace what is typed. A count that comes back is settled together with every count written
// before it; one no write of ours explains is another writer's (a pull) and is shown once our
// writes have finished (the last change made stays, as the store runs them in order).
class CountEchoes {
public:
    void wrote(const QString &itemId, double counted);
    // The write has finished; a failed one will never come back.
    void settled(const QString &itemId, double counted, bool stored);
    // Once per delivery of the lines.
    void observe(const std::vector<StockTakeItem> &lines);
    // What the line's count field should hold: the newest count written while it is still on its
    // way, else the stored one.
    double shown(const QString &itemId, double stored) const;
    bool isPending(const QString &itemId) const { return _pending.count(itemId) > 0; }

private:
    struct Pending {
        std::deque<double> counts; // written and not seen back, oldest first
        int inFlight = 0;          // writes not finished
    };
    void _forgetIfDone(const QString &itemId);
    std::map<QString, Pending> _pending;
};

// One line: its name and system quantity, the steppers round the count field, and its variance.
class CountItemCard : public QWidget {
    Q_OBJECT
public:
    using CountWriter = std::function<void(const QString &itemId, double counted)>;

    // `echoes`, when given, outlives the card.
    CountItemCard(StockTakeItem line, CountWriter write, QWidget *parent = nullptr, const CountEchoes *echoes = nullptr);

    const StockTakeItem &line() const { return _line; }
    // New data for this place in the list: a count the user typed keeps its text (and cursor)
    // when the store gives the same count back.
    void setLine(StockTakeItem line);
    double currentCount() const { return _currentCount; }
    VTextField *countField() const { return _field; }
    StepperButton *minusButton() const { return _minus; }
    StepperButton *plusButton() const { return _plus; }
    VariancePill *variancePill() const { return _pill; }
    QColor outlineColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _setCount(double count);
    void _typed(const QString &text);
    void _refresh();

    // The line as stored, except while counts of ours are on their way: then the newest of them.
    StockTakeItem _shownLine(StockTakeItem line) const;

    StockTakeItem _line;
    CountWriter _write;
    const CountEchoes *_echoes = nullptr;
    double _currentCount = 0.0;
    VText *_name = nullptr;
    VMonoText *_system = nullptr;
    VTextField *_field = nullptr;
    StepperButton *_minus = nullptr;
    StepperButton *_plus = nullptr;
    VariancePill *_pill = nullptr;
};

// The lines shown, built only while in view: ten thousand lines cost what a screenful does. A card
// keeps its place in the list and is handed whatever line comes to that place.
class CountLineList : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int gap = 8;

    // Stores one count; yields whether it was stored.
    using CountStore = std::function<QCoro::Task<bool>(QString itemId, double counted)>;

    CountLineList(CountStore store, QWidget *parent = nullptr);

    // A new delivery of the lines from the store (after the echoes of the counts written are
    // settled against it), or a new selection of them.
    void setLines(std::vector<StockTakeItem> lines);
    // Lines another owner holds: read in place.
    void setLines(std::shared_ptr<const std::vector<StockTakeItem>> lines);
    CountEchoes &echoes() { return _echoes; }
    int lineCount() const { return int(_lines->size()); }
    // The cards built now, in list order.
    QList<CountItemCard *> cards() const;
    int rowHeight() const { return _rowHeight; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void _relayout();
    QCoro::Task<void> _store(QString itemId, double counted);

    CountStore _storeCount;
    CountItemCard::CountWriter _write;
    CountEchoes _echoes;
    std::shared_ptr<const std::vector<StockTakeItem>> _lines = std::make_shared<const std::vector<StockTakeItem>>();
    std::vector<CountItemCard *> _cards; // by place, from _first on
    int _first = 0;
    int _rowHeight = 0;
};

class StockTakeCountScreen : public QWidget {
    Q_OBJECT
public:
    explicit StockTakeCountScreen(QString stockTakeId, QWidget *parent = nullptr);
    ~StockTakeCountScreen() override;

    const QString &stockTakeId() const { return _id; }
    PageAppBar *appBar() const { return _bar; }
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
    VButton *completeButton() const { return _complete; }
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
    ProviderScope *_scope;
    PageAppBar *_bar = nullptr;
    QToolButton *_scan = nullptr;
    QToolButton *_more = nullptr;
    QMenu *_menu = nullptr;
    QStackedWidget *_body = nullptr;
    VLoadingShimmer *_shimmer = nullptr;
    VText *_error = nullptr;
    QWidget *_content = nullptr;
    VTextController *_searchText = nullptr;
    VSearchBar *_search = nullptr;
    QWidget *_strip = nullptr;
    VText *_stripText = nullptr;
    VMonoText *_stripPercent = nullptr;
    QWidget *_stripBar = nullptr;
    QStackedWidget *_lines = nullptr;
    CountLineList *_list = nullptr;
    VEmptyState *_empty = nullptr;
    QWidget *_bottom = nullptr;
    VMonoText *_matchedValue = nullptr;
    VText *_matchedLabel = nullptr;
    VMonoText *_varianceValue = nullptr;
    VText *_varianceLabel = nullptr;
    VButton *_complete = nullptr;

    std::shared_ptr<const std::vector<StockTakeItem>> _all = std::make_shared<const std::vector<StockTakeItem>>();
    std::vector<QString> _lowerNames; // of _all, made when a search needs them
    QString _query;
    bool _completing = false;
    double _ratio = 0.0;
    int _counted = 0;
    int _matched = 0;
    int _withVariance = 0;
};

// The share of lines counted as a whole percentage, halves away from zero: 1 of 3 is 33.
int countedPercent(int counted, int total);

} // namespace velmora
