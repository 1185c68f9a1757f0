#pragma once

// The frame every filter sheet is assembled in: a header with the title and the number of active
// criteria, one grouped card of expandable criterion rows, and a footer with Reset and Apply. The
// editors that go inside the rows are in filter_criterion_editors.h. Which criteria a sheet has,
// their summaries and its pending filter state belong to the screen. Labels are Arabic when the
// layout runs right to left, English otherwise.

#include "core/db/query_executor.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_card.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVariantAnimation;
class QVBoxLayout;

namespace velmora {

class VButton;
class VIconButton;
class VText;

// Whether the sheet's widget lays out right to left, and so speaks Arabic.
inline bool sheetIsRtl(const QWidget *w)
{
    return w->layoutDirection() == Qt::RightToLeft;
}
// A label of the filter sheets in the language the widget's layout speaks.
inline QString sheetText(const QWidget *w, const char *en, const char *ar)
{
    return sheetIsRtl(w) ? QString::fromUtf8(ar) : QString::fromUtf8(en);
}

// A small rounded tile tinted with a colour (the theme's primary colour when none is given),
// holding a toolkit icon in that colour.
class FilterIconTile : public QWidget {
    Q_OBJECT
public:
    FilterIconTile(MaterialIcon icon, std::optional<QColor> color, int size, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MaterialIcon _icon;
    std::optional<QColor> _color;
};

class FilterSheetHeader : public QWidget {
    Q_OBJECT
public:
    FilterSheetHeader(QString title, int activeCount, std::function<void()> onClose, QWidget *parent = nullptr);

    void setActiveCount(int count);
    int activeCount() const { return _count; }
    // Shown only for a count of 1 or more.
    QLabel *badge() const { return _badge; }
    VIconButton *closeButton() const { return _close; }

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void _retranslate();
    int _count;
    VText *_title;
    QLabel *_badge;
    VIconButton *_close;
};

// A stream of match counts: subscribing delivers each new count until the subscription is closed
// (a watched COUNT query, for example).
using FilterCountSource = std::function<WatchSubscription(std::function<void(int)> onCount)>;

class FilterSheetFooter : public QWidget {
    Q_OBJECT
public:
    // Without a reset action Reset is disabled; without a count source Apply shows no number.
    FilterSheetFooter(std::function<void()> onReset, std::function<void()> onApply,
                      FilterCountSource matchCount = {}, QWidget *parent = nullptr);

    VButton *resetButton() const { return _reset; }
    VButton *applyButton() const { return _apply; }
    // The latest count from the stream (none until it has produced one).
    std::optional<int> matchCount() const { return _countValue; }
    void setMatchCount(std::optional<int> count);

protected:
    void changeEvent(QEvent *event) override;

private:
    void _retranslate();
    VButton *_reset;
    VButton *_apply;
    std::optional<int> _countValue;
    WatchSubscription _subscription;
};

// The kit's card holding the criterion rows at full width.
class FilterGroupedCard : public VCard {
    Q_OBJECT
public:
    explicit FilterGroupedCard(const QList<QWidget *> &rows, QWidget *parent = nullptr);
    void addRow(QWidget *row);

private:
    QVBoxLayout *_rows;
};

// One criterion: a header line (icon tile, title, summary, chevron) and, while expanded, its
// editor under it. Tapping the header runs the tap action; the screen flips its open rows and
// calls setExpanded.
class FilterAccordionRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int chevronMs = 180;
    static constexpr int expandMs = 220;

    FilterAccordionRow(MaterialIcon icon, std::optional<QColor> iconColor, QString title, QString summary, bool expanded,
                       std::function<void()> onTap, QWidget *body, bool last = false, QWidget *parent = nullptr);

    void setSummary(const QString &summary);
    QString summary() const;
    void setExpanded(bool expanded);
    bool isExpanded() const { return _expanded; }
    bool isLast() const { return _last; }
    QWidget *body() const { return _bodyBox; }
    QWidget *headerLine() const { return _header; }
    // The chevron's turn, 0 closed to 1 open.
    qreal chevronTurn() const { return _turn; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void _restyle();
    bool _expanded;
    bool _last;
    qreal _turn;
    std::function<void()> _onTap;
    QWidget *_header;
    QWidget *_bodyBox;
    VText *_title;
    QLabel *_summary;
    QWidget *_chevronBox;
    QVariantAnimation *_chevronAnim;
    QVariantAnimation *_heightAnim;
};

// A small, bold, dimmed caption on one line, cut with an ellipsis.
class FilterSectionLabel : public QWidget {
    Q_OBJECT
public:
    explicit FilterSectionLabel(QString text, QWidget *parent = nullptr);
    QString text() const { return _text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _text;
};

} // namespace velmora
