#pragma once

// One stock take in the list: its status, reference, date, scope and whether the server has it,
// with the actions that still apply to it (send it again while unsent, delete until completed).

#include "core/db/tables/stock_takes_table.h"
#include "shared/widgets/document_row_card.h"

#include <QString>

#include <functional>

class QToolButton;

namespace velmora {

class VText;

class StockTakeCard : public DocumentRowCard {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const StockTake &)> onTap;
        std::function<void(const StockTake &)> onResync;
        std::function<void(const StockTake &)> onDelete;
    };

    StockTakeCard(StockTake take, Actions actions, QWidget *parent = nullptr);

    const StockTake &stockTake() const { return _take; }
    // Empty for a full count, which shows no scope chip.
    QString scopeText() const;
    QString notesText() const;
    // Null when the action does not apply; the column itself is null when neither does.
    QToolButton *resyncButton() const { return _resync; }
    QToolButton *deleteButton() const { return _delete; }
    QWidget *trailingColumn() const { return _trailing; }

private:
    StockTake _take;
    Actions _actions;
    VText *_scope = nullptr;
    VText *_notes = nullptr;
    QWidget *_trailing = nullptr;
    QToolButton *_resync = nullptr;
    QToolButton *_delete = nullptr;
};

} // namespace velmora
