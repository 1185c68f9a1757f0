#pragma once

// One warehouse in the warehouses list: its state in the tile's tone and in badges, its code and
// stock total, its address, and the menu of what can be done with it.

#include "core/db/tables/warehouses_table.h"
#include "features/warehouses/ui/widgets/action_menu.h"
#include "shared/widgets/v_icon_tile.h"

#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace velmora {

class AppLocalizations;
class VButton;
class VCard;
class VText;

struct WarehouseCardActions {
    std::function<void(const Warehouse &)> onEdit;
    std::function<void(const Warehouse &)> onSetDefault;
    std::function<void(const Warehouse &)> onToggleActive;
    std::function<void(const Warehouse &)> onDelete;
};

// The menu of a warehouse, in order: edit always; "default" for an active warehouse that is not
// the default; "toggle" always (the default one can be deactivated too); "delete" unless it is the
// default. The values are "edit", "default", "toggle" and "delete".
QList<ActionMenuEntry> warehouseMenuEntries(const Warehouse &warehouse, const AppLocalizations &l10n);

// The tile's tone: the accent for the active default, blue for another active one, paper for an
// inactive one.
VIconTileTone warehouseTileTone(const Warehouse &warehouse);

class WarehouseCard : public QWidget {
    Q_OBJECT
public:
    // `total` is none while the totals have not loaded, and for a warehouse without stock rows.
    WarehouseCard(Warehouse warehouse, std::optional<double> total, WarehouseCardActions actions,
                  QWidget *parent = nullptr);

    const Warehouse &warehouse() const { return _warehouse; }
    QString nameText() const;
    // Empty when no total is shown.
    QString totalText() const;
    QStringList badgeTexts() const;
    VIconTileTone tileTone() const;
    VButton *moreButton() const { return _more; }
    VCard *card() const { return _card; }
    QList<ActionMenuEntry> menuEntries() const;
    // Runs the entry with that value.
    void trigger(const QString &value);

private:
    QCoro::Task<void> _openMenu();

    Warehouse _warehouse;
    WarehouseCardActions _actions;
    VCard *_card = nullptr;
    VIconTile *_tile = nullptr;
    VText *_name = nullptr;
    VText *_total = nullptr;
    QList<QWidget *> _badges;
    VButton *_more = nullptr;
};

} // namespace velmora
