#pragma once

// Small controls the dashboard's cards share: the coloured capsules of counts, quantities and
// expiry, the segmented switches of the charts, the period navigation, the total pill, the area
// that shows a chart's loading, failure and empty states, and the "View All" link.

#include "features/dashboard/providers/dashboard_chart_rules.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_icons.h"
#include "shared/widgets/v_tap_area.h"

#include <QColor>
#include <QBoxLayout>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QGridLayout;
class QStackedWidget;

namespace velmora {

class BusyRing;
class VText;

// A small capsule: the text in the tone's foreground on its tint (StatusColors), the text in
// figures when `mono`.
class DashboardPill : public QWidget {
    Q_OBJECT
public:
    DashboardPill(QString text, QColor tone, bool mono = false, QWidget *parent = nullptr);

    QString text() const { return _text; }
    QColor tone() const { return _tone; }
    QColor background() const;
    QColor foreground() const;
    void setText(const QString &text);
    void setTone(const QColor &tone);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont _font() const;
    QString _text;
    QColor _tone;
    bool _mono;
};

// Two or more segments side by side; the selected one filled with the primary colour. A tap on a
// segment calls the action with its index, also for the selected one.
class SegmentedToggle : public QWidget {
    Q_OBJECT
public:
    struct Segment {
        QString label;
        std::optional<MaterialIcon> icon;
    };

    SegmentedToggle(QList<Segment> segments, int selected, std::function<void(int)> onTap, QWidget *parent = nullptr);

    int selected() const { return _selected; }
    void setSelected(int index);
    int count() const { return int(_segments.size()); }
    QString label(int index) const { return _segments.value(index).label; }
    // Where a segment is drawn, in the widget's coordinates.
    QRectF segmentRect(int index) const;
    void tap(int index);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    qreal _segmentWidth(int index) const;
    QFont _font() const;
    QList<Segment> _segments;
    int _selected;
    std::function<void(int)> _onTap;
};

// A chevron that steps a period; while disabled it is faded and ignores taps.
class SmallNavButton : public QWidget {
    Q_OBJECT
public:
    SmallNavButton(VIconData chevron, std::function<void()> onTap, QWidget *parent = nullptr);

    VIconData chevron() const { return _chevron; }
    void setChevron(VIconData chevron);
    // Taps while enabled.
    void tap();
    QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    VIconData _chevron;
    std::function<void()> _onTap;
};

// The centred navigation row: the earlier button at the start side with a chevron towards the
// start, the label in the primary colour, the later button at the end side.
class PeriodNavRow : public QWidget {
    Q_OBJECT
public:
    PeriodNavRow(std::function<void()> onEarlier, std::function<void()> onLater, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    QString label() const;
    void setLaterEnabled(bool enabled);
    SmallNavButton *earlierButton() const { return _earlier; }
    SmallNavButton *laterButton() const { return _later; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void _pointChevrons();
    SmallNavButton *_earlier;
    SmallNavButton *_later;
    VText *_label;
};

// "Total: 1,234.00" in a centred pill, with the change against the period before when there is one.
class TotalPillView : public QWidget {
    Q_OBJECT
public:
    explicit TotalPillView(QWidget *parent = nullptr);

    // Hidden while the pill is not shown.
    void setPill(const TotalPill &pill, const QString &symbol);
    const TotalPill &pill() const { return _pill; }
    // What the pill reads: "Total: $1,234.00" (empty while hidden).
    QString text() const;
    // The amount as it is laid out, its direction marks and all.
    QString shownAmount() const;
    // The change's text and colour; empty without one.
    QString changeText() const;
    QColor changeColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TotalPill _pill;
    VText *_label;
    VText *_amount;
    QWidget *_badge;
    class MaterialIconView *_arrow;
    VText *_changeText;
};

// A chart's place: a small spinner while its figures are computed, a centred message when they
// failed, or the chart itself.
class ChartArea : public QWidget {
    Q_OBJECT
public:
    ChartArea(QWidget *chart, int height, QWidget *parent = nullptr);

    void showLoading();
    void showFailure(const QString &message);
    void showChart();
    bool isLoading() const;
    bool isShowingFailure() const;
    bool isShowingChart() const;
    QString failureText() const;

private:
    QStackedWidget *_stack;
    VText *_failure;
    QWidget *_chart;
};

// What a chart shows when it has nothing to draw: a faint icon above a centred text.
class ChartEmptyState : public QWidget {
    Q_OBJECT
public:
    ChartEmptyState(MaterialIcon icon, QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const;

private:
    VText *_text;
};

// A text button: the label, then a chevron, in the primary colour.
class ViewAllLink : public VTapArea {
    Q_OBJECT
public:
    ViewAllLink(std::function<void()> onTap, QWidget *parent = nullptr);
    void setLabel(const QString &label);
    QString label() const;

private:
    VText *_label;
};

// Holds several bodies of a card and shows one; the others take no room.
class OneOf : public QWidget {
    Q_OBJECT
public:
    explicit OneOf(QWidget *parent = nullptr);
    // Takes the widget over; hidden until it is the one shown.
    void add(QWidget *widget);
    void showOnly(QWidget *widget);
    QWidget *current() const { return _current; }

private:
    QList<QWidget *> _widgets;
    QWidget *_current = nullptr;
};

// Lays the items out again row by row, `columns` to a row; of the grid's four columns, those in use
// share the width.
void placeInColumns(QGridLayout *grid, const QList<QWidget *> &items, int columns);

// Replaces the rows of a list in `layout`: the old ones leave at once and are deleted once the
// events that may still reach them are done; `make(i)` makes the i-th of `count` new ones.
template <typename R, typename Make> void replaceRows(QList<R *> &rows, QBoxLayout *layout, std::size_t count, Make make)
{
    for (R *row : rows) {
        layout->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    rows.clear();
    for (std::size_t i = 0; i < count; ++i) {
        R *row = make(i);
        layout->addWidget(row);
        rows << row;
    }
}

// A card's title as the dashboard writes it: upper-cased, which changes only English.
QString dashboardCardTitle(const QString &title);

} // namespace velmora
