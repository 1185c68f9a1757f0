#pragma once

// The stock at a glance: three figures, a search, an order, all products or only those low on
// stock, and a card per active product. A product without variants opens the adjustment sheet; one
// with variants expands to list them.

#include "core/db/tables/products_table.h"
#include "core/platform/provider_scope.h"
#include "shared/filters/ui/filterable_list_frame.h"

#include <QCoroTask>

#include <memory>
#include <set>
#include <vector>

class QStackedWidget;

namespace velmora {

class VButton;
class VCard;
class VChip;
class VIconButton;

namespace kit {
class LineEdit;
}

class StockListScreen : public FilterableListFrame {
    Q_OBJECT
public:
    explicit StockListScreen(QWidget *parent = nullptr);
    ~StockListScreen() override;

    bool isSearching() const { return _searching; }
    void setSearching(bool searching);
    kit::LineEdit *searchField() const { return _search; }
    VIconButton *searchButton() const { return _searchToggle; }
    VButton *sortButton() const { return _sort; }
    VChip *allChip() const { return _allChip; }
    VChip *lowChip() const { return _lowChip; }
    // The products of the list held now (the whole list while it is short, else the pages read
    // last); none while a list is read.
    std::vector<Product> products() const;
    // How many products the list has; none while a list is read.
    int count() const;
    // "value" per figure, in order, once the summary has been read; empty while it is read.
    QStringList summaryValues() const;
    QColor lowStockValueColor() const;
    bool showsListLoading() const { return showsLoading(); }

    // Opens the sort menu.
    QCoro::Task<void> chooseSort();

protected:
    void _retranslate() override;

private:
    void _followList();
    void _showList();
    void _showCards();
    void _showSummary();
    void _watchSummary();
    QCoro::Task<void> _awaitSummary();
    QWidget *_buildCard(const Product &product, QWidget *parent);

    ProviderScope *_scope;
    kit::LineEdit *_search = nullptr;
    VIconButton *_searchToggle = nullptr;
    VButton *_sort = nullptr;
    bool _searching = false;

    QStackedWidget *_summaryBody = nullptr;
    QList<VCard *> _summaryCards;
    QList<VText *> _summaryValues;
    QList<VText *> _summaryLabels;
    bool _summaryShown = false;
    bool _summaryWatched = false;
    int _summaryGeneration = 0;

    VChip *_allChip = nullptr;
    VChip *_lowChip = nullptr;

    class Pages;
    std::unique_ptr<Pages> _pages;
    ProviderSubscription _listSubscription;
    bool _lowOnly = false;
    qint64 _threshold = 10;
    bool _rowsShown = false; // rows of the list followed now have been shown
    std::set<QString> _expanded;
};

} // namespace velmora
