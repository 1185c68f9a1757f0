#pragma once

// One row of the chart-of-accounts tree: the code, the name, the balance of a posting account, how
// many active children it has, the type at the top level, and its edit and delete buttons (a lock
// instead on a system account). A row with children, or a parent account, opens and closes on a
// tap and then lists its children one level deeper, each a tile of its own that watches its own
// children; any other row opens the account's detail.

#include "core/db/tables/accounts_table.h"
#include "features/accounts/providers/account_providers.h"
#include "shared/widgets/record_tree_tile.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>

namespace velmora {

class LabelPill;
class AccountTapRow;
class AccountTypeBadge;
class MaterialIconView;
class VMonoText;
class VText;

class AccountTreeTile : public RecordTreeTile<AccountTreeTile, Account, decltype(accountChildrenProvider)> {
    Q_OBJECT
public:
    static constexpr int kBaseIndent = 12;
    static constexpr int kIndentPerLevel = 20;
    // No row of the tree is lower than this; in a scrolled view a long level is shown a screenful
    // per turn of the event loop.
    static constexpr int kRowHeightFloor = 36;

    AccountTreeTile(Account account, int depth, std::function<void()> onEdit, std::function<void()> onDelete,
                    QWidget *parent = nullptr);

    const Account &account() const { return record(); }
    // The start indent of a row at that depth.
    static int indentFor(int depth) { return kBaseIndent + kIndentPerLevel * depth; }

    QString label() const;
    // What a tap on the row does.
    void tap();

    bool showsLock() const;
    bool showsParentLine() const;
    // The shown balance text; empty when none is shown (a parent account).
    QString balanceText() const;
    QColor balanceColor() const;
    // The count pill's text; empty while it is hidden.
    QString countText() const;
    AccountTypeBadge *typeBadge() const { return _typeBadge; }

protected:
    void refreshRow() override;
    void editChild(const Account &child) override;
    QCoro::Task<void> deleteChild(Account child) override;

private:
    QWidget *_screenContext();

    AccountTapRow *_row;
    LabelPill *_code;
    VText *_label;
    QWidget *_parentLine;
    VText *_parentText;
    VMonoText *_balance;
    LabelPill *_count;
    AccountTypeBadge *_typeBadge = nullptr;
    MaterialIconView *_lock;
};

} // namespace velmora
