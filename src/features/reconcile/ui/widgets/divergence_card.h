#pragma once

// One divergence in the reconciliation list: its category pill and entity, its title and subtitle,
// its cause and, when the screen allows it, a fix button. DivergenceCard is the widget;
// DivergenceCardDelegate paints the same card for a list view over a model, for reports of many
// thousand divergences.
//
//     auto *card = new DivergenceCard(d, [this, d] { _openDetail(d); },
//                                     d.severity == DivergenceSeverity::safe ? std::function<void()>([this, d] { _applyOne(d); })
//                                                                           : std::function<void()>());

#include "features/reconcile/data/divergence_model.h"
#include "shared/widgets/v_tap_area.h"

#include <QHash>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>

class QBoxLayout;

namespace velmora {

class ReconcilePill;
class VButton;
class VText;

class DivergenceCard : public VTapArea {
    Q_OBJECT
public:
    // Without `onFix` the card has no fix button and the cause takes the full width.
    DivergenceCard(Divergence divergence, std::function<void()> onTap, std::function<void()> onFix = {},
                   QWidget *parent = nullptr);

    // Shows another divergence in this card, as a card made for it would (a list hands a card that
    // left the view to a divergence that came into it instead of building one).
    void setDivergence(Divergence divergence, std::function<void()> onTap, std::function<void()> onFix = {});

    const Divergence &divergence() const { return _divergence; }
    bool hasFixButton() const { return _fix != nullptr; }
    VButton *fixButton() const { return _fix; }
    ReconcilePill *pill() const { return _pill; }
    VText *entityText() const { return _entity; }
    VText *titleText() const { return _title; }
    VText *subtitleText() const { return _subtitle; } // null without a subtitle
    VText *causeText() const { return _cause; }

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Divergence _divergence;
    std::function<void()> _onTap;
    std::function<void()> _onFix;
    ReconcilePill *_pill = nullptr;
    VText *_entity = nullptr;
    VText *_title = nullptr;
    VText *_subtitle = nullptr;
    VText *_cause = nullptr;
    VButton *_fix = nullptr;
    // The subtitle and the fix button while the divergence shown has none: hidden, kept for the next.
    VText *_hiddenSubtitle = nullptr;
    QBoxLayout *_texts = nullptr;
    QBoxLayout *_bottom = nullptr;
    VButton *_hiddenFix = nullptr;
};

// Paints DivergenceCard's layout for each row of a list view. The model stays the caller's: the
// delegate asks it, through `divergenceAt`, for the row's divergence (null: an empty row) and,
// through `hasFixAt`, whether the row gets a fix button. A click on the fix button emits
// fixRequested, a click anywhere else on the card tapped. Heights depend only on the width,
// whether a subtitle is present and how many lines the cause takes, so they are cheap to ask for.
class DivergenceCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using DivergenceAt = std::function<const Divergence *(const QModelIndex &index)>;
    using HasFixAt = std::function<bool(const QModelIndex &index)>;

    // The gap under each card.
    static constexpr int cardGap = 8;

    DivergenceCardDelegate(DivergenceAt divergenceAt, HasFixAt hasFixAt, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // Where the card and its fix button sit in a row's rectangle (the button's is empty without one).
    QRect cardRect(const QRect &row) const;
    QRect fixButtonRect(const QStyleOptionViewItem &option, const QModelIndex &index) const;
    // A row's height at a width (the card plus the gap under it).
    int rowHeight(const Divergence &divergence, int width, bool hasFix, const QWidget *widget) const;
    // Heights are remembered by width, subtitle, cause and fix button; a change of the type sizes
    // must forget them.
    void clearCache() { _heights.clear(); }

Q_SIGNALS:
    void tapped(const QModelIndex &index);
    void fixRequested(const QModelIndex &index);

private:
    DivergenceAt _divergenceAt;
    HasFixAt _hasFixAt;
    mutable QHash<quint64, int> _heights;
    QPersistentModelIndex _pressed;
    bool _pressedOnFix = false;
};

} // namespace velmora
