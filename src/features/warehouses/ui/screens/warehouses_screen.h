#pragma once

// The business's warehouses, every one not deleted, active or not, each with its stock total: from
// here a warehouse is added, edited, made the default, deactivated or activated and deleted, and
// the transfers between them are reached. Every change goes through the warehouse store.

#include "core/db/tables/warehouses_table.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <optional>

class QStackedWidget;
class QVBoxLayout;

namespace velmora {

class PageAppBar;
class ProviderScope;
class VButton;
class VEmptyState;
class VIconButton;
class VLoadingShimmer;
class VText;
class WarehouseCard;
class WarehouseFormSheet;

class WarehousesScreen : public QWidget {
    Q_OBJECT
public:
    explicit WarehousesScreen(QWidget *parent = nullptr);
    ~WarehousesScreen() override;

    PageAppBar *appBar() const { return _bar; }
    VIconButton *transfersButton() const { return _transfers; }
    VButton *addButton() const { return _add; }
    QList<WarehouseCard *> cards() const { return _cards; }
    VEmptyState *emptyState() const { return _empty; }
    VLoadingShimmer *loading() const { return _shimmer; }
    QString errorText() const;

    // The actions of a card's menu, each asking first.
    QCoro::Task<void> setDefault(Warehouse warehouse);
    QCoro::Task<void> toggleActive(Warehouse warehouse);
    QCoro::Task<void> deleteWarehouse(Warehouse warehouse);
    WarehouseFormSheet *showAddEditSheet(std::optional<Warehouse> warehouse = std::nullopt);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Runs one confirmed store call and reports it.
    QCoro::Task<void> _run(QString heading, QString body, QString confirm, bool destructive, int step, Warehouse warehouse,
                           QString success);
    void _retranslate();
    void _refresh();
    void _placeAddButton();

    ProviderScope *_scope;
    PageAppBar *_bar = nullptr;
    VIconButton *_transfers = nullptr;
    QStackedWidget *_body = nullptr;
    VLoadingShimmer *_shimmer = nullptr;
    VText *_error = nullptr;
    VEmptyState *_empty = nullptr;
    QWidget *_list = nullptr;
    QVBoxLayout *_listLayout = nullptr;
    QList<WarehouseCard *> _cards;
    VButton *_add = nullptr;
};

} // namespace velmora
