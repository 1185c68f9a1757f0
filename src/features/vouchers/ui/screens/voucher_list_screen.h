#pragma once

// The entry of the voucher feature: every voucher held on the device, newest first, narrowed by
// number, type and status, in four view modes; each opens its detail, and one the server has not
// accepted yet can be sent once more. The new-voucher menu starts the five voucher forms.

#include "core/db/tables/vouchers_table.h"
#include "features/vouchers/ui/widgets/voucher_menu_sheet.h"
#include "shared/filters/ui/filterable_list_frame.h"

#include <QCoroTask>
#include <QList>

class QHBoxLayout;
class QSpacerItem;

namespace velmora {

class VButton;
class VIconButton;
class VSearchBar;
class VText;
class VoucherCard;
class VoucherTypeChip;

class VoucherListScreen : public FilterableListFrame {
    Q_OBJECT
public:
    explicit VoucherListScreen(QWidget *parent = nullptr);
    ~VoucherListScreen() override;

    ListViewModeAction *modeAction() const { return _modeAction; }
    VSearchBar *searchBar() const { return _search; }
    bool isSearchShown() const { return _searchShown; }
    void toggleSearch();
    VIconButton *searchToggle() const { return _searchToggle; }
    VIconButton *refreshButton() const { return _refresh; }
    const QList<VoucherTypeChip *> &typeChips() const { return _typeChips; }
    const QList<VoucherTypeChip *> &statusChips() const { return _statusChips; }
    QList<VoucherCard *> shownCards() const;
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

private:
    void _buildBar();
    void _buildFaces();
    void _buildChips(QWidget *typeRow, QWidget *statusRow);
    void _refreshChips();
    void _showList();
    void _applyAspect();

    ListViewModeAction *_modeAction = nullptr;
    VSearchBar *_search = nullptr;
    QSpacerItem *_barSpacer = nullptr;
    QHBoxLayout *_barRow = nullptr;
    VIconButton *_searchToggle = nullptr;
    VIconButton *_refresh = nullptr;
    bool _searchShown = false;
    QList<VoucherTypeChip *> _typeChips;
    QList<VoucherTypeChip *> _statusChips;
    QWidget *_error = nullptr;
    VButton *_add = nullptr;
};

} // namespace velmora
