#pragma once

// The pieces the order list is built from: today's figures, the body of each view mode with its
// kanban columns, the quick date chips, the title bar's view-mode and filter buttons, the swipe
// that starts a sales return from a row, and the small dialog that picks a range of days.

#include "core/db/tables/orders_table.h"
#include "features/orders/data/order_repository.h"
#include "features/orders/providers/orders_view_mode.h"
#include "features/orders/ui/widgets/order_chips.h"
#include "shared/filters/filter_vocabulary.h"
#include "shared/widgets/card_swipe_frame.h"
#include "shared/widgets/material_icon.h"

#include <QCoroTask>
#include <QDate>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QCalendarWidget;
class QHBoxLayout;
class QMenu;

namespace velmora {

class AdaptiveItemGridBase;
class VChip;
class VText;

// The order count, revenue and average of today (or of the month when today has none).
class _TodayStatsBanner : public QWidget {
    Q_OBJECT
public:
    explicit _TodayStatsBanner(QWidget *parent = nullptr);
    bool isLoading() const { return !_stats; }
    bool failed() const { return _failed; }
    // The three values shown, once read ("0" each when reading failed).
    QStringList values() const;

private:
    QCoro::Task<void> _read();
    void _show();
    std::optional<TodayOrderStats> _stats;
    bool _failed = false;
    QList<VText *> _values;
};

// What the list mode shows for an order: its card, and for an order not fully returned the
// swipe that starts a return.
using OrderRowBuilder = std::function<QWidget *(int index, const Order &order, bool fullyReturned, QWidget *parent)>;
using OrderTap = std::function<void(const Order &)>;

class _KanbanColumn : public QWidget {
    Q_OBJECT
public:
    _KanbanColumn(QString status, std::vector<Order> orders, OrderTap onTap, QWidget *parent = nullptr);
    const QString &status() const { return _status; }
    QString label() const { return _label; }
    int count() const { return int(_orders.size()); }
    static QColor colorOf(const QString &status);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _status;
    QString _label;
    std::vector<Order> _orders;
};

class _OrdersBodyByViewMode : public QWidget {
    Q_OBJECT
public:
    _OrdersBodyByViewMode(OrdersViewMode mode, std::vector<Order> orders, OrderTap onTap, OrderRowBuilder rowBuilder,
                          QWidget *parent = nullptr);
    OrdersViewMode mode() const { return _mode; }
    // The grid of the list, grid and compact modes (null in kanban).
    AdaptiveItemGridBase *grid() const { return _grid; }
    QList<_KanbanColumn *> kanbanColumns() const;
    // The kanban's statuses in column order.
    static QStringList kanbanOrder(const std::vector<Order> &orders);

private:
    OrdersViewMode _mode;
    AdaptiveItemGridBase *_grid = nullptr;
};

// A row of the list that can be swiped from its end edge toward its start, past a third of its
// width, to begin a sales return; the same is offered in its context menu. The row always slides
// back.
class _ReturnSwipe : public CardSwipeFrame {
    Q_OBJECT
public:
    _ReturnSwipe(QWidget *card, std::function<void()> onReturn, QWidget *parent = nullptr);
    QWidget *card() const { return cardWidget(); }
    // What a released swipe does when it went far enough.
    void triggerReturn();

protected:
    void paintEvent(QPaintEvent *event) override;
    void _released(bool far) override;
    bool _contextMenu(QContextMenuEvent *event) override;

private:
    std::function<void()> _onReturn;
};

// The first and the last day of a range, picked on two calendars in a dialog, from 1 January five
// years back to 1 January of the next year; none when it is cancelled. The days come in order
// whichever calendar holds the earlier one.
QCoro::Task<std::optional<std::pair<QDate, QDate>>> pickDayRange(QWidget *context, std::optional<std::pair<QDate, QDate>> initial,
                                                                  QDate today);

// The dialog's form, for the tests: the two calendars and the buttons.
class _DayRangeForm : public QWidget {
    Q_OBJECT
public:
    _DayRangeForm(std::optional<std::pair<QDate, QDate>> initial, QDate today, QWidget *parent = nullptr);
    QCalendarWidget *fromCalendar() const { return _from; }
    QCalendarWidget *toCalendar() const { return _to; }
    void accept();
    void cancel();

private:
    QCalendarWidget *_from;
    QCalendarWidget *_to;
};

// The device's time now, through the scope's clock where there is one.
QDateTime deviceNow(const QWidget *context);

// Asks for a range of days starting from `current`, and hands it on unless `context` is gone by then.
QCoro::Task<void> pickCustomDayRange(QWidget *context, DateRange current, QDate today, std::function<void(DateRange)> onPicked);

// A chosen range of days as the filters hold it: 00:00:00 of the first to 23:59:59 of the last.
DateRange dayRange(QDate first, QDate last);

struct QuickDatePreset {
    QString label;
    DateRange range;
    MaterialIcon icon;
};

// A date preset of the list: filled with the primary colour while chosen, its label cut past 180
// units.
class _QuickDateChip : public _OrderChip {
    Q_OBJECT
public:
    static constexpr qreal maxLabelWidth = 180;
    _QuickDateChip(const QString &label, MaterialIcon icon, bool selected, QWidget *parent = nullptr);
};

class _QuickDateFilterRow : public QWidget {
    Q_OBJECT
public:
    // The presets are computed from `now` (the device clock when none is given).
    _QuickDateFilterRow(DateRange range, std::function<void(DateRange)> onChange, QWidget *parent = nullptr,
                        std::optional<QDateTime> now = std::nullopt);
    // All, Today, Week (from Monday) and Month, computed from `now`.
    static QList<QuickDatePreset> presets(const QDateTime &now, bool rtl);
    // Either side's bounds on the same days, or none at all on both.
    static bool _rangesMatch(const DateRange &a, const DateRange &b);
    // Both ends set and no preset matching them.
    static bool _isCustomActive(const DateRange &range, const QDateTime &now);
    // Day first: 5 to 12 March reads 05/03 → 12/03.
    static QString customLabel(const DateRange &range, const QDateTime &now, bool rtl);
    QList<VChip *> chips() const { return _chips; }
    VChip *customChip() const { return _custom; }
    QCoro::Task<void> _pickCustom();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DateRange _range;
    QDateTime _now;
    std::function<void(DateRange)> _onChange;
    QList<VChip *> _chips;
    VChip *_custom = nullptr;
};

// The title bar's button that shows the current mode's icon and lists the five modes.
class _ViewModeAppBarAction : public QToolButton {
    Q_OBJECT
public:
    explicit _ViewModeAppBarAction(QWidget *parent = nullptr);
    OrdersViewMode currentMode() const { return _current; }
    QMenu *modeMenu() const { return _menu; }
    void choose(OrdersViewMode mode);

private:
    void _refresh();
    OrdersViewMode _current = OrdersViewMode::list;
    QMenu *_menu;
};

// The title bar's filter button: marked while a criterion is set, with their count.
class _FilterAppBarAction : public QToolButton {
    Q_OBJECT
public:
    _FilterAppBarAction(bool active, int count, std::function<void()> onPressed, QWidget *parent = nullptr);
    void setState(bool active, int count);
    int count() const { return _count; }
    bool isActive() const { return _active; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _active;
    int _count;
};

} // namespace velmora
