#pragma once

// Where the business manages its currencies: the list with the freshness warning and a search, a
// converter and the rates remembered this run, a sheet to add or edit a currency and the owner's
// online rate dialog. A "focus" code (the freshness warning's action) opens that currency's rate
// dialog once, for the owner while online. Reads and writes go through the currency repository.

#include "features/currency/data/currency_repository.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class QStackedWidget;
class QTabBar;

namespace velmora {

class AdaptiveItemGridBase;
class CurrencyConverterTab;
class CurrencyHistoryTab;
class ListViewModeAction;
class PageAppBar;
class ProviderScope;
class RateFreshnessBanner;
class VButton;
class VEmptyState;
class VSearchBar;

class CurrencyScreen : public QWidget {
    Q_OBJECT
public:
    explicit CurrencyScreen(std::optional<QString> focusCode = std::nullopt, QWidget *parent = nullptr);
    ~CurrencyScreen() override;

    const std::optional<QString> &focusCode() const { return _focusCode; }
    bool focusHandled() const { return _focusHandled; }
    // Index 0 Currencies, 1 Converter, 2 History.
    QTabBar *tabBar() const { return _tabs; }
    PageAppBar *appBar() const { return _bar; }
    ListViewModeAction *modeAction() const { return _modeAction; }
    RateFreshnessBanner *banner() const { return _banner; }
    VSearchBar *searchBar() const { return _search; }
    AdaptiveItemGridBase *grid() const { return _grid; }
    VEmptyState *emptyState() const { return _empty; }
    CurrencyConverterTab *converter() const { return _converter; }
    CurrencyHistoryTab *history() const { return _history; }
    VButton *addButton() const { return _add; }

    // The add sheet without a currency, the edit sheet with one.
    void _showAddEditSheet(std::optional<CurrencyItem> currency = std::nullopt);
    QCoro::Task<void> _confirmDelete(CurrencyItem currency);
    QCoro::Task<void> _showRateDialog(CurrencyItem currency);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _handleDeepLink();
    void _retranslate();
    void _refreshList();
    void _placeAddButton();
    std::shared_ptr<CurrencyRepository> _repository() const;
    bool _arabic() const;

    std::optional<QString> _focusCode;
    bool _focusHandled = false;
    bool _focusScheduled = false;
    ProviderScope *_scope;
    PageAppBar *_bar = nullptr;
    ListViewModeAction *_modeAction = nullptr;
    QTabBar *_tabs = nullptr;
    QStackedWidget *_pages = nullptr;
    RateFreshnessBanner *_banner = nullptr;
    VSearchBar *_search = nullptr;
    QStackedWidget *_listBody = nullptr;
    AdaptiveItemGridBase *_grid = nullptr;
    VEmptyState *_empty = nullptr;
    CurrencyConverterTab *_converter = nullptr;
    CurrencyHistoryTab *_history = nullptr;
    VButton *_add = nullptr;
};

} // namespace velmora
