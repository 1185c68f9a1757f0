#pragma once

// The typed half of the filterable list frame: the filter state, the rows of its last answer, the
// chip row and the grid of row cards, and the watched query that a new filter starts again.
// `Chips` is built as Chips(filter, onChange, parent) and offers setFilter(filter).

#include "core/db/app_database.h"
#include "core/db/query_executor.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/utils/while_alive.h"
#include "shared/filters/ui/filterable_list_frame.h"
#include "shared/widgets/adaptive_item_grid.h"

#include <QPointer>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace velmora {


template <typename Filter, typename Row, typename Chips>
class FilterableList : public FilterableListFrame {
public:
    using RowsHandler = std::function<void(std::vector<Row>)>;
    using RowsWatch = std::function<WatchSubscription(std::shared_ptr<AppDatabase>, Filter, RowsHandler, WatchErrorHandler)>;
    using FilterAsk = std::function<QCoro::Task<std::optional<Filter>>(QWidget *context, Filter current)>;

    const Filter &filter() const { return _filter; }
    const std::vector<Row> &rows() const { return _rows; }
    Chips *activeChips() const { return _chips; }

    void _applyFilter(Filter filter)
    {
        _filter = std::move(filter);
        _chips->setFilter(_filter);
        _showFilterState(_filter.toJson(), _filter.isEmpty(), _activeCount());
        _retranslate();
        _watch();
    }

    QCoro::Task<void> _openFilterSheet()
    {
        QPointer<FilterableListFrame> self(this);
        auto asking = _askFilter();
        const std::optional<Filter> chosen = co_await asking;
        if (self && chosen)
            _filterChosen(*chosen);
    }

protected:
    FilterableList(FilterableListLook look, QWidget *parent) : FilterableListFrame(std::move(look), parent)
    {
        _chips = new Chips(_filter, whileAlive(this, [this](Filter next) { _filterChosen(std::move(next)); }), this);
        _typedGrid = new AdaptiveItemGrid<Row>(
            this->look().screenKey, {},
            whileAlive(this, [this](const Row &row, QWidget *parent) -> QWidget * { return _buildItem(row, parent); }),
            this->look().gridPadding, std::nullopt, _bodyStack());
        _placeChipsAndGrid(_chips, _typedGrid);
    }

    // Called at the end of the screen's constructor, once every part of it exists.
    void _start()
    {
        _followLanguage();
        _retranslate();
        _applyFilter(_filter);
    }

    // A list whose query and filter sheet are plain functions names them here, before _start(),
    // instead of overriding _watchRows and _askFilter.
    void _describeRows(RowsWatch watch, FilterAsk ask)
    {
        _rowsWatch = std::move(watch);
        _filterAsk = std::move(ask);
    }

    // The query the list follows; it answers every time the matching rows change.
    virtual WatchSubscription _watchRows(std::shared_ptr<AppDatabase> db, const Filter &filter, RowsHandler onRows,
                                         WatchErrorHandler onError)
    {
        return _rowsWatch(std::move(db), filter, std::move(onRows), std::move(onError));
    }
    virtual QCoro::Task<std::optional<Filter>> _askFilter() { return _filterAsk(this, _filter); }
    virtual QWidget *_buildItem(const Row &row, QWidget *parent) = 0;
    // After each answer is shown (the rows may be empty).
    virtual void _rowsShown() {}
    virtual int _activeCount() const { return _filter.isEmpty() ? 0 : _filter.activeCount(); }

    int _generation() const { return _answerGeneration; }
    // Builds the cards again, with what the screen knows now.
    void _rebuildItems() { _typedGrid->setItems(_rows); }

    void _retranslate() override
    {
        FilterableListFrame::_retranslate();
        _chips->setFilter(_filter);
        _rebuildItems();
    }

    bool _filterIsEmpty() const override { return _filter.isEmpty(); }
    QString _filterJson() const override { return _filter.toJson(); }
    void _applyFilterJson(const QString &json) override { _filterChosen(Filter::fromJson(json)); }
    // What a chip, a preset or the filter sheet chose; a list whose filter lives elsewhere (a
    // provider the list follows) stores it there instead.
    virtual void _filterChosen(Filter filter) { _applyFilter(std::move(filter)); }
    void _filterActionTapped() override { _openFilterSheet(); }

private:
    void _watch()
    {
        _subscription.close();
        const int generation = ++_answerGeneration;
        switch (look().reload) {
        case FilterableListLook::Reload::loading:
            _showLoading();
            break;
        case FilterableListLook::Reload::keepShown:
            if (_rows.empty() && !_showsRows())
                _showLoading();
            break;
        case FilterableListLook::Reload::keepAnswered:
            if (!_answered)
                _showLoading();
            break;
        }
        std::shared_ptr<AppDatabase> db = _providerScope() ? _providerScope()->read(appDatabaseProvider) : nullptr;
        if (!db) {
            _fail(QStringLiteral("The database is closed"));
            return;
        }
        auto failed = whileAlive(this, [this, generation](const QString &text) {
            if (_answerGeneration == generation)
                _fail(text);
        });
        try {
            _subscription = _watchRows(
                db, _filter,
                whileAlive(this,
                           [this, generation](std::vector<Row> rows) {
                               if (_answerGeneration == generation)
                                   _show(std::move(rows));
                           }),
                [component = look().component, failed](std::exception_ptr error) mutable {
                    const QString text = exceptionText(error);
                    debugLog(component, text);
                    failed(text);
                });
        } catch (...) {
            const QString text = exceptionText(std::current_exception());
            if (look().failureReadsEmpty)
                debugLog(look().component, text);
            _fail(text);
        }
    }

    void _fail(const QString &text)
    {
        if (look().failureReadsEmpty)
            _show({});
        else
            _showFailure(text);
    }

    void _show(std::vector<Row> rows)
    {
        _answered = true;
        _rows = std::move(rows);
        _rebuildItems();
        _showAnswer(_rows.empty());
        _rowsShown();
    }

    RowsWatch _rowsWatch;
    FilterAsk _filterAsk;
    Filter _filter;
    std::vector<Row> _rows;
    bool _answered = false;
    int _answerGeneration = 0;
    WatchSubscription _subscription;
    Chips *_chips = nullptr;
    AdaptiveItemGrid<Row> *_typedGrid = nullptr;
};

} // namespace velmora
