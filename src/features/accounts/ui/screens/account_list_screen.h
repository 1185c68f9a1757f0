#pragma once

// The chart of accounts: a tree that opens level by level from the roots, or, while a search text
// is entered, a flat list of every matching account; type chips narrow both. Each row leads to the
// account's detail, a tree row also to its form and its delete.

#include "core/db/tables/accounts_table.h"
#include "core/platform/provider_scope.h"
#include "shared/widgets/tone_chip.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QScrollArea;

class QVariantAnimation;

namespace velmora {

class AccountTreeTile;
class AdaptiveItemGridBase;
class PageAppBar;
class VEmptyState;
class VFloatingButton;
class VListStates;
class VSearchBar;
template <typename Tile, typename Row> class TreeListBody;

// A type chip: a pill in its colour when selected, outlined otherwise. It does not select itself.
class AccountFilterChip : public ToneChip {
    Q_OBJECT
public:
    AccountFilterChip(QString label, std::optional<QColor> color, std::function<void()> onTap, QWidget *parent = nullptr);

    // The screen's primary colour when none was given.
    QColor color() const { return chipColor(); }

    QSize sizeHint() const override;

protected:
    void selectionChanged() override;
    void paintEvent(QPaintEvent *event) override;

private:
    qreal _shown = 0; // from 0 (not selected) to 1 (selected), while the change plays
    QVariantAnimation *_change;
};

class AccountListScreen : public QWidget {
    Q_OBJECT
public:
    explicit AccountListScreen(QWidget *parent = nullptr);
    ~AccountListScreen() override;

    // The balance as the list writes it: "1,234,567.89", "(1,500.00)" for a negative one.
    static QString _formatBalance(double balance);

    PageAppBar *appBar() const { return _bar; }
    VSearchBar *searchBar() const { return _search; }
    // "All" first, then one per type in the chips' order.
    const QList<AccountFilterChip *> &chips() const { return _chips; }
    VFloatingButton *addButton() const { return _add; }
    VListStates *states() const;
    VEmptyState *emptyState() const { return _empty; }
    AdaptiveItemGridBase *flatList() const;
    QScrollArea *tree() const;
    // Whether the tree (not the flat list) is the list shown once rows are there.
    bool showsTree() const;
    // The accounts of the flat list, in order; empty while the tree shows.
    std::vector<Account> flatAccounts() const;
    // The root rows of the tree, in order; empty while the flat list shows.
    QList<AccountTreeTile *> rootTiles() const;

    // Reads the list shown (the flat list or the roots) anew; the refresh key does it too, where a
    // touch screen would pull the list down.
    void refresh();

    void _navigateEdit(const QString &id);
    void _navigateDetail(const QString &id);
    QCoro::Task<void> _confirmDelete(Account account);

private:
    QWidget *_buildFlatTile(const Account &account, QWidget *parent);
    void _openAdd();
    void _refreshChips();
    void _refresh();

    ProviderScope *_scope;
    PageAppBar *_bar = nullptr;
    VSearchBar *_search = nullptr;
    QList<AccountFilterChip *> _chips;
    std::unique_ptr<TreeListBody<AccountTreeTile, Account>> _body;
    VEmptyState *_empty = nullptr;
    VFloatingButton *_add = nullptr;
};

} // namespace velmora
