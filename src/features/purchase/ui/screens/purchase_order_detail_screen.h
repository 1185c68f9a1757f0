#pragma once

// One purchase order with its lines, read once (and again after each of its own actions), and the
// actions its status allows: a draft is approved, edited or deleted; an approved order is invoiced,
// marked as received or cancelled. Each action that changes the order asks first; while one runs
// every button is disabled. A refusal of the store is shown in its own words.

#include "features/purchase/data/purchase_order_repository.h"

#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QWidget>

#include <optional>

class QStackedWidget;
class QVBoxLayout;

namespace velmora {

class PageAppBar;
class PoStatusBadge;
class ProviderScope;
class VButton;
class VEmptyState;
class VText;

class PurchaseOrderDetailScreen : public QWidget {
    Q_OBJECT
public:
    explicit PurchaseOrderDetailScreen(QString id, QWidget *parent = nullptr);
    ~PurchaseOrderDetailScreen() override;

    const QString &orderId() const { return _id; }
    bool isBusy() const { return _busy; }
    const std::optional<PurchaseOrderWithItems> &shown() const { return _shown; }
    bool showsLoading() const;
    bool showsNotFound() const;
    QString errorText() const;
    PoStatusBadge *badge() const { return _badge; }
    // The action buttons shown now, first to last.
    QList<VButton *> actionButtons() const { return _buttons; }
    QStringList actionLabels() const;
    // The label and value of each detail row, and the product names of the item rows.
    QList<QPair<QString, QString>> infoRows() const;
    QStringList itemNames() const;

    QCoro::Task<void> _handleApprove();
    QCoro::Task<void> _handleMarkReceived();
    QCoro::Task<void> _handleCancel();
    QCoro::Task<void> _handleDelete();
    QCoro::Task<void> _handleCreateInvoice();
    // Opens the goods receipt form of the order.
    QCoro::Task<void> _handleReceiveGoods();
    QCoro::Task<void> _handleEdit();

private:
    enum class Action { approve, markReceived, cancel, remove };
    QCoro::Task<void> _run(Action action);
    QCoro::Task<void> _await(QFuture<std::optional<PurchaseOrderWithItems>> future, quint64 generation);
    void _refresh();
    void _showOrder(std::optional<PurchaseOrderWithItems> loaded);
    void _setBusy(bool busy);
    void _toast(const QString &message, std::optional<bool> ok);

    ProviderScope *_scope;
    QString _id;
    bool _busy = false;
    quint64 _generation = 0;
    std::optional<PurchaseOrderWithItems> _shown;

    PageAppBar *_bar;
    QStackedWidget *_body;
    QWidget *_loading;
    QWidget *_error;
    VText *_errorText;
    VEmptyState *_notFound;
    QWidget *_scroll;
    QWidget *_content;
    QVBoxLayout *_column;
    PoStatusBadge *_badge = nullptr;
    QList<QPair<VText *, VText *>> _info;
    QList<VText *> _itemNames;
    QList<VButton *> _buttons;
};

} // namespace velmora
