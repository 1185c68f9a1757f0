#pragma once

// The entry of the voucher feature: every voucher held on the device, newest first, narrowed by
// number, type and status, in four view modes; each opens its detail, and one the server has not
// accepted yet can be sent once more. The new-voucher menu starts the five voucher forms.

#include "core/db/tables/vouchers_table.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

class QHBoxLayout;
class QSpacerItem;
class QStackedWidget;

namespace velmora {

class AdaptiveItemGridBase;
class ListViewModeAction;
class PageAppBar;
class ProviderScope;
class VButton;
class VEmptyState;
class VIconButton;
class VLoadingShimmer;
class VSearchBar;
class VText;
class VoucherCard;
class VoucherTypeChip;

// One entry of the new-voucher menu.
struct VoucherMenuEntry {
    QString route; // the route's name
    QString title;
    QString subtitle;
    QColor color;
};

class VoucherListScreen : public QWidget {
    Q_OBJECT
public:
    explicit VoucherListScreen(QWidget *parent = nullptr);
    ~VoucherListScreen() override;

    PageAppBar *appBar() const { return _bar; }
    ListViewModeAction *modeAction() const { return _modeAction; }
    VSearchBar *searchBar() const { return _search; }
    bool isSearchShown() const { return _searchShown; }
    void toggleSearch();
    VIconButton *searchToggle() const { return _searchToggle; }
    VIconButton *refreshButton() const { return _refresh; }
    const QList<VoucherTypeChip *> &typeChips() const { return _typeChips; }
    const QList<VoucherTypeChip *> &statusChips() const { return _statusChips; }
    AdaptiveItemGridBase *grid() const { return _grid; }
    QList<VoucherCard *> shownCards() const;
    VEmptyState *emptyState() const { return _empty; }
    // The page showing now: the shimmer, the error block, the empty state or the grid.
    QWidget *currentBody() const;
    QWidget *errorBlock() const { return _error; }
    VButton *addButton() const { return _add; }

    // The five entries of the new-voucher menu, in order.
    QList<VoucherMenuEntry> menuEntries() const;
    // Opens the menu; a chosen entry closes it and pushes its form over the list.
    QCoro::Task<void> showVoucherMenu();
    // Sends a voucher once more and reports the outcome; never throws.
    QCoro::Task<void> resync(Voucher voucher);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _buildChips();
    void _refreshChips();
    void _showList();
    void _placeAddButton();
    void _applyAspect();

    ProviderScope *_scope;
    PageAppBar *_bar;
    ListViewModeAction *_modeAction;
    VSearchBar *_search;
    QSpacerItem *_barSpacer;
    QHBoxLayout *_barRow;
    VIconButton *_searchToggle;
    VIconButton *_refresh;
    bool _searchShown = false;
    QHBoxLayout *_typeRow;
    QHBoxLayout *_statusRow;
    QList<VoucherTypeChip *> _typeChips;
    QList<VoucherTypeChip *> _statusChips;
    QStackedWidget *_body;
    VLoadingShimmer *_shimmer;
    QWidget *_error;
    VText *_errorText;
    VEmptyState *_empty;
    AdaptiveItemGridBase *_grid;
    VButton *_add;
};

} // namespace velmora
