#pragma once

// The repair of a sale the server does not have: the button on an order that is not on the
// server yet, and the sheet it opens, which tells why (never sent, refused, or replaced by a new
// copy) and offers to send it again or to recreate it under a new id. Its texts are Arabic in both
// languages.

#include "core/db/tables/orders_table.h"
#include "features/orders/data/order_sync_actions.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_tap_area.h"

#include <QCoroTask>
#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QProgressBar;
class QVBoxLayout;

namespace velmora {

class VButton;
class VText;

// A rounded tinted box: the icon and the title in the foreground colour above the message.
class _InfoBanner : public QWidget {
    Q_OBJECT
public:
    _InfoBanner(QColor background, QColor border, QColor foreground, MaterialIcon icon, const QString &title,
                const QString &message, QWidget *parent = nullptr);
    VText *titleText() const { return _title; }
    VText *messageText() const { return _message; }
    QColor background() const { return _background; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor _background;
    QColor _border;
    VText *_title;
    VText *_message;
};

// A tappable row: the icon on a tinted square, the bold title over the description, a chevron.
// Without an action it is greyed and ignores taps.
class _ActionTile : public VTapArea {
    Q_OBJECT
public:
    _ActionTile(MaterialIcon icon, QColor accent, const QString &title, const QString &description,
                std::function<void()> onTap, QWidget *parent = nullptr);
    VText *titleText() const { return _title; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MaterialIcon _icon;
    QColor _accent;
    VText *_title;
};

class _OrderSyncActionsBody : public QWidget {
    Q_OBJECT
public:
    explicit _OrderSyncActionsBody(Order order, QWidget *parent = nullptr);

    bool isBusy() const { return _busy; }
    bool isRejected() const { return _rejected; }
    const QString &rejectionReason() const { return _rejectionReason; }
    const QString &supersededBy() const { return _supersededBy; }
    _InfoBanner *banner() const { return _banner; }
    _ActionTile *retryTile() const { return _retry; }
    _ActionTile *recreateTile() const { return _recreate; }
    VText *headingText() const { return _heading; }

    QCoro::Task<void> _loadRejectionState();
    QCoro::Task<void> _runRetry();
    QCoro::Task<void> _runRecreate();
    // The repair chosen, the sheet busy while it runs; its result closes the sheet.
    QCoro::Task<void> _runRepair(bool recreate);

private:
    void _rebuild();
    void _showResult(OrderSyncActionResult result, bool recreate);

    Order _order;
    bool _busy = false;
    bool _rejected = false;
    QString _rejectionReason;
    QString _supersededBy;

    QVBoxLayout *_column;
    VText *_heading = nullptr;
    _InfoBanner *_banner = nullptr;
    _ActionTile *_retry = nullptr;
    _ActionTile *_recreate = nullptr;
    QProgressBar *_progress = nullptr;
};

// Opens the sheet over the screen; completes when it closes.
QCoro::Task<void> showOrderSyncActionsSheet(QWidget *context, Order order);

// Nothing for an order the server has (synced, with a server id) and for a refund, which reaches
// the server with its sale; otherwise the orange "re-sync" button that opens the sheet.
class OrderSyncActionsButton : public QWidget {
    Q_OBJECT
public:
    explicit OrderSyncActionsButton(Order order, QWidget *parent = nullptr);
    VButton *button() const { return _button; }
    static bool isOffered(const Order &order);

private:
    Order _order;
    VButton *_button = nullptr;
};

} // namespace velmora
