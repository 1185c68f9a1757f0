#pragma once

// The business's warehouses, every one not deleted, active or not, each with its stock total: from
// here a warehouse is added, edited, made the default, deactivated or activated and deleted, and
// the transfers between them are reached. Every change goes through the warehouse store.

#include "core/db/tables/warehouses_table.h"
#include "shared/widgets/master_list_frame.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <optional>

namespace velmora {

class VIconButton;
class VLoadingShimmer;
class WarehouseCard;
class WarehouseFormSheet;

class WarehousesScreen : public MasterListFrame {
    Q_OBJECT
public:
    explicit WarehousesScreen(QWidget *parent = nullptr);
    ~WarehousesScreen() override;

    VIconButton *transfersButton() const { return _transfers; }
    QList<WarehouseCard *> cards() const { return _cards; }
    VLoadingShimmer *loading() const;

    // The actions of a card's menu, each asking first.
    QCoro::Task<void> setDefault(Warehouse warehouse);
    QCoro::Task<void> toggleActive(Warehouse warehouse);
    QCoro::Task<void> deleteWarehouse(Warehouse warehouse);
    WarehouseFormSheet *showAddEditSheet(std::optional<Warehouse> warehouse = std::nullopt);

protected:
    void retranslate() override;
    void refresh() override;
    void openAddSheet() override;

private:
    // Runs one confirmed store call and reports it.
    QCoro::Task<void> _run(QString heading, QString body, QString confirm, bool destructive, int step, Warehouse warehouse,
                           QString success);

    VIconButton *_transfers = nullptr;
    QList<WarehouseCard *> _cards;
};

} // namespace velmora
