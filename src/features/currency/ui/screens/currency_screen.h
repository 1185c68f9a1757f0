#pragma once

// Where the business manages its currencies: the list with the freshness warning and a search, a
// converter and the rates remembered this run, a sheet to add or edit a currency and the owner's
// online rate dialog. A "focus" code (the freshness warning's action) opens that currency's rate
// dialog once, for the owner while online. Reads and writes go through the currency repository.

#include "features/currency/data/currency_repository.h"
#include "shared/widgets/master_grid_frame.h"

#include <QCoroTask>

#include <optional>

class QTabBar;

namespace velmora {

class CurrencyConverterTab;
class CurrencyHistoryTab;
class ListViewModeAction;
class RateFreshnessBanner;
class VSearchBar;

class CurrencyScreen : public MasterGridFrame {
    Q_OBJECT
public:
    explicit CurrencyScreen(std::optional<QString> focusCode = std::nullopt, QWidget *parent = nullptr);
    ~CurrencyScreen() override;

    const std::optional<QString> &focusCode() const { return _focusCode; }
    bool focusHandled() const { return _focusHandled; }
    // Index 0 Currencies, 1 Converter, 2 History.
    QTabBar *tabBar() const { return _tabs; }
    ListViewModeAction *modeAction() const { return _modeAction; }
    RateFreshnessBanner *banner() const { return _banner; }
    VSearchBar *searchBar() const { return _list.search; }
    AdaptiveItemGridBase *grid() const { return _list.grid; }
    VEmptyState *emptyState() const { return _list.empty; }
    CurrencyConverterTab *converter() const { return _converter; }
    CurrencyHistoryTab *history() const { return _history; }

    // The add sheet without a currency, the edit sheet with one.
    void _showAddEditSheet(std::optional<CurrencyItem> currency = std::nullopt);
    QCoro::Task<void> _confirmDelete(CurrencyItem currency);
    QCoro::Task<void> _showRateDialog(CurrencyItem currency);

protected:
    void retranslate() override;
    void refresh() override;
    void openAddSheet() override { _showAddEditSheet(); }

private:
    void _handleDeepLink();
    std::shared_ptr<CurrencyRepository> _repository() const;
    bool _arabic() const;

    std::optional<QString> _focusCode;
    bool _focusHandled = false;
    ListViewModeAction *_modeAction = nullptr;
    QTabBar *_tabs = nullptr;
    RateFreshnessBanner *_banner = nullptr;
    MasterGridList _list;
    CurrencyConverterTab *_converter = nullptr;
    CurrencyHistoryTab *_history = nullptr;
};

} // namespace velmora
