/*
 * Draws picker rows and reports the one chosen. The model keeps only a count and a function that
 * builds row i, and setRows wraps a finished vector in such a function, so both ways of filling
 * the list share one path. The delegate asks the model for a whole row through a private role,
 * measures it and paints it. Clicks and activations end in pick, which emits the caller's index
 * held in the row, not the row's place in the list.
 */
#include "features/returns/ui/widgets/return_pick_list.h"

#include "core/theme/app_colors.h"
#include "core/theme/app_metrics.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/capsule_paint.h"
#include "shared/widgets/v_kit_support.h"

#include <QAbstractListModel>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace velmora {

namespace {

constexpr int kPaddingH = 14;
constexpr int kPaddingV = 10;
constexpr int kLineGap = 2;
constexpr qreal kAvatar = 36;
constexpr qreal kGap = 10;
constexpr qreal kTrailingIcon = 20;
// The role under which the model hands the delegate a whole ReturnPickRow; DisplayRole gives only
// the title.
constexpr int kRowRole = Qt::UserRole + 1;

// Reads the theme anew on each measure and paint, so it keeps no colours or fonts that could go
// stale.
class PickDelegate : public QStyledItemDelegate {
public:
    explicit PickDelegate(QListView *view) : QStyledItemDelegate(view), _view(view) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const TextTheme texts = ResponsiveContext(_view).textTheme();
        const std::optional<ReturnPickRow> row = rowOf(index);
        // Must agree with the heights paint uses. With line heights of 24 and 16, say, a title and
        // subtitle take 24 + 2 + 16 = 42, more than the avatar's 36, and the row is 2 × 10 + 42 =
        // 62 high. A title alone beside an avatar gives 36 + 20 = 56.
        qreal height = texts.bodyLarge.lineHeight();
        if (row && !row->subtitle.isEmpty())
            height += kLineGap + texts.bodySmall.lineHeight();
        if (row && row->avatar)
            height = std::max(height, kAvatar);
        // With uniform sizes the view keeps the first row's size while its width changes (a scroll
        // bar comes or goes); no width of its own lets a row span the view at whatever width.
        return {_view->uniformItemSizes() ? 0 : option.rect.width(), int(2 * kPaddingV + height + 0.5)};
    }

    // Works with two cursors, left and right, that close in on the text: the avatar moves left,
    // then the trailing icon and trailing text move right, and the title, badge and subtitle share
    // what remains. In a row 300 wide, left starts at 16 and right at 284; an avatar and a
    // trailing icon leave 62 to 254, so 192 for the text.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const std::optional<ReturnPickRow> row = rowOf(index);
        if (!row)
            return;
        const ResponsiveContext ctx(_view);
        const auto theme = ctx.theme();
        const KitColors &kit = theme->kit;
        const TextTheme texts = theme->textTheme;
        const QColor error = theme->colorScheme.error;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(option.rect).adjusted(2, 1, -2, -1);
        QPainterPath surface;
        surface.addRoundedRect(box, AppCorner::field, AppCorner::field);
        // Tested before hover, so a disabled row never lights up under the mouse. The opacity is
        // set after the tint is filled: the tint keeps its own 0.15, and what is drawn later is
        // faded.
        if (row->disabled) {
            QColor tint = error;
            tint.setAlphaF(0.15);
            painter->fillPath(surface, tint);
            painter->setOpacity(0.55);
        } else if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus)) {
            painter->fillPath(surface, kit.hover);
        }
        painter->setPen(kit.border);
        painter->drawLine(QPointF(box.left() + kPaddingH, box.bottom()), QPointF(box.right() - kPaddingH, box.bottom()));

        // Boxes are worked out left to right and mirrored in a right-to-left list.
        const bool rtl = option.direction == Qt::RightToLeft;
        // Mirrors a box inside the row. With the row's box from 2 to 298, an avatar at 16 to 52
        // moves to 2 + 298 − 52 = 248 and ends at 284, again 14 from the edge. The cursors
        // themselves are never mirrored, so each box must pass through here exactly once.
        auto place = [rtl, &box](QRectF r) {
            if (rtl)
                r.moveLeft(box.left() + box.right() - r.right());
            return r;
        };
        // Absolute: the boxes are mirrored already, and a right-to-left painter would flip plain
        // left and right once more.
        const Qt::Alignment leading = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::AlignAbsolute;
        const Qt::Alignment trailing = (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter | Qt::AlignAbsolute;
        qreal left = box.left() + kPaddingH;
        qreal right = box.right() - kPaddingH;

        if (row->avatar) {
            const QRectF tile = place(QRectF(left, box.center().y() - kAvatar / 2, kAvatar, kAvatar));
            painter->setPen(Qt::NoPen);
            painter->setBrush(row->avatar->danger ? theme->colorScheme.errorContainer : theme->colorScheme.primaryContainer);
            painter->drawEllipse(tile);
            const QColor ink = row->avatar->danger ? theme->colorScheme.onErrorContainer : theme->colorScheme.onPrimaryContainer;
            MaterialIcon::paint(*painter, tile.adjusted(9, 9, -9, -9), row->avatar->icon, ink);
            left += kAvatar + kGap;
        }
        if (row->trailingIcon) {
            const QRectF icon = place(QRectF(right - kTrailingIcon, box.center().y() - kTrailingIcon / 2, kTrailingIcon, kTrailingIcon));
            MaterialIcon::paint(*painter, icon, row->trailingIcon->icon, row->trailingIcon->danger ? error : kit.muted);
            right -= kTrailingIcon + kGap;
        }
        if (!row->trailing.isEmpty()) {
            const TextStyle style = texts.bodySmall.withWeight(600);
            // Set before measuring, because the painter's font metrics are those of its current
            // font.
            painter->setFont(style.font());
            const qreal width = std::ceil(painter->fontMetrics().horizontalAdvance(row->trailing));
            painter->setPen(row->trailingDanger ? error : kit.muted);
            kit::drawText(*painter, place(QRectF(right - width, box.top(), width, box.height())), trailing, row->trailing,
                          option.direction);
            right -= width + kGap;
        }

        // Trailing parts wider than a narrow row would make this negative; 0 leaves the text no
        // room instead.
        const qreal width = std::max<qreal>(0, right - left);
        const TextStyle title = texts.bodyLarge.withWeight(500);
        qreal textHeight = title.lineHeight();
        if (!row->subtitle.isEmpty())
            textHeight += kLineGap + texts.bodySmall.lineHeight();
        // Centres the one or two text lines as a block.
        qreal y = box.center().y() - textHeight / 2;

        QFont titleFont = title.font();
        titleFont.setStrikeOut(row->disabled);
        painter->setFont(titleFont);
        painter->setPen(kit.text);
        // Measured before the title, which must give up room for the pill. The pill has its own
        // font, so its metrics are made from that font and not taken from the painter.
        qreal badgeWidth = 0;
        const TextStyle badgeStyle = texts.labelSmall.withWeight(600);
        if (!row->badge.isEmpty()) {
            const QFontMetricsF metrics(badgeStyle.font());
            badgeWidth = std::ceil(metrics.horizontalAdvance(row->badge)) + 12;
        }
        // With 192 for the text and a badge 60 wide, the title is cut to 192 − 68 = 124, which
        // keeps the pill and the 8 before it inside the row.
        const QString titleText = painter->fontMetrics().elidedText(row->title, Qt::ElideRight,
                                                                    int(std::max<qreal>(0, width - (badgeWidth ? badgeWidth + 8 : 0))));
        // The width of the text as cut, so the pill follows the title's last letter instead of
        // standing at the end of the row.
        const qreal titleWidth = std::ceil(painter->fontMetrics().horizontalAdvance(titleText));
        kit::drawText(*painter, place(QRectF(left, y, std::min(width, titleWidth + 1), title.lineHeight())), leading, titleText,
                      option.direction);
        if (badgeWidth > 0) {
            const qreal h = badgeStyle.lineHeight() + 2;
            const QRectF pill = place(QRectF(left + titleWidth + 8, y + (title.lineHeight() - h) / 2, badgeWidth, h));
            kit::fillTextBox(*painter, pill, AppCorner::tag, row->badgeColour.value_or(error), badgeStyle.font(), AppColors::white, row->badge);
        }
        if (!row->subtitle.isEmpty()) {
            y += title.lineHeight() + kLineGap;
            painter->setFont(texts.bodySmall.font());
            painter->setPen(kit.muted);
            kit::drawText(*painter, place(QRectF(left, y, width, texts.bodySmall.lineHeight())), leading,
                          painter->fontMetrics().elidedText(row->subtitle, Qt::ElideRight, int(width)), option.direction);
        }
        // The view paints its rows with one painter: without this, a disabled row's opacity would
        // fade the rows after it.
        painter->restore();
    }

private:
    // Each call has the model build the row again, so a row source should be cheap. An index
    // without a row gives none: paint then draws nothing and sizeHint falls back to the height of
    // a title.
    static std::optional<ReturnPickRow> rowOf(const QModelIndex &index)
    {
        const QVariant row = index.data(kRowRole);
        if (!row.canConvert<ReturnPickRow>())
            return std::nullopt;
        return row.value<ReturnPickRow>();
    }

    QListView *_view;
};

} // namespace

// A flat list over a row source. Rows are not cached: each data call for a title or a whole row
// runs build. While count is 0 build is never called, so it may be empty until the first reset.
class ReturnPickList::Model : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : count; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= count)
            return {};
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return build(index.row()).title;
        if (role == kRowRole)
            return QVariant::fromValue(build(index.row()));
        return {};
    }
    void reset(int nextCount, std::function<ReturnPickRow(int)> nextBuild)
    {
        // Both members change between begin and end, so the view never asks the new source for a
        // row of the old count.
        beginResetModel();
        count = nextCount;
        build = std::move(nextBuild);
        endResetModel();
    }

    int count = 0;
    std::function<ReturnPickRow(int)> build;
};

ReturnPickList::ReturnPickList(QWidget *parent) : QListView(parent), _model(new Model(this))
{
    setModel(_model);
    setItemDelegate(new PickDelegate(this));
    setFrameShape(QFrame::NoFrame);
    // Without tracking, the mouse would be reported only while a button is down, and rows would
    // not light up on hover.
    setMouseTracking(true);
    setUniformItemSizes(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_Hover);
    connect(this, &QListView::clicked, this, [this](const QModelIndex &index) { pick(index.row()); });
    // Lets the keyboard choose the current row by the same path as a click.
    connect(this, &QListView::activated, this, [this](const QModelIndex &index) { pick(index.row()); });
}

ReturnPickList::~ReturnPickList() = default;

void ReturnPickList::setRows(std::vector<ReturnPickRow> rows)
{
    // Shared, because a std::function may be copied and its copies should not each copy the rows.
    // The rows live until the next reset replaces the function.
    auto held = std::make_shared<const std::vector<ReturnPickRow>>(std::move(rows));
    const int count = int(held->size());
    _model->reset(count, [held](int row) { return (*held)[size_t(row)]; });
}

void ReturnPickList::setRowSource(int count, std::function<ReturnPickRow(int)> rowAt)
{
    _model->reset(std::max(0, count), std::move(rowAt));
}

int ReturnPickList::rowCount() const
{
    return _model->count;
}

// Throws for a row outside the list, where pick quietly does nothing.
ReturnPickRow ReturnPickList::rowAt(int row) const
{
    if (row < 0 || row >= rowCount())
        throw std::out_of_range("ReturnPickList::rowAt");
    return _model->build(row);
}

void ReturnPickList::pick(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    const ReturnPickRow chosen = _model->build(row);
    if (chosen.disabled)
        return;
    // After a search the first row may stand for the caller's record 3; it is 3 that goes out, not
    // 0.
    Q_EMIT picked(chosen.index);
}

} // namespace velmora
