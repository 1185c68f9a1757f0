#pragma once

// One purchase order with its lines, read once (and again after each of its own actions and
// whenever the push or the pull changes the order's row), and the actions its status allows: a
// draft is approved, edited or deleted; an approved order is invoiced, marked as received or
// cancelled. Each action that changes the order asks first; while one runs every button is
// disabled. A refusal of the store is shown in its own words.

#include "features/purchase/data/purchase_order_repository.h"
#include "shared/widgets/document_frame.h"

#include <QCoroTask>
#include <QList>
#include <QVariant>

#include <functional>
#include <optional>

namespace velmora {

class AppRouter;
class PoStatusBadge;
class VButton;
class VText;

class PurchaseOrderDetailScreen : public DocumentFrame {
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
    // Opens a screen over this one and, once it is closed, reads the order again (and the list,
    // when that screen may have changed the order).
    QCoro::Task<void> _openThenRefresh(std::function<QCoro::Task<std::optional<QVariant>>(AppRouter &)> open, bool listChanges);
    void _refresh();
    void _showOrder(std::optional<PurchaseOrderWithItems> loaded);
    void _setBusy(bool busy);
    void _toast(const QString &message, std::optional<bool> ok);

    QString _id;
    bool _busy = false;
    std::optional<PurchaseOrderWithItems> _shown;

    VText *_errorText;
    PoStatusBadge *_badge = nullptr;
    QList<QPair<VText *, VText *>> _info;
    QList<VText *> _itemNames;
    QList<VButton *> _buttons;
};

} // namespace velmora
