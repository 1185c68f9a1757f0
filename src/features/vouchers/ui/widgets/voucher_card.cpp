/*
 * Shows one voucher as a tappable card whose parts are built once and then only moved between two
 * grid arrangements. The constructor creates the parts from its own copy of the voucher and places
 * them side by side; each resize then compares the body's width with what the top row needs and
 * lets _place() stack the parts or put them back. The description, the reversal badge and the
 * resync button stay null when the voucher calls for none. A changed voucher needs a new card,
 * since nothing here refreshes the parts.
 */
#include "features/vouchers/ui/widgets/voucher_card.h"

#include "core/theme/app_metrics.h"
#include "core/theme/voucher_colors.h"
#include "core/utils/formatters.h"
#include "core/utils/while_alive.h"
#include "features/vouchers/ui/widgets/voucher_reversal_badge.h"
#include "features/vouchers/ui/widgets/voucher_status_badge.h"
#include "features/vouchers/ui/widgets/voucher_type_badge.h"
#include "features/vouchers/utils/voucher_description_l10n.h"
#include "shared/extensions/responsive_context.h"
#include "shared/filters/ui/flow_layout.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/elided_line.h"
#include "shared/widgets/glyphs.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

namespace {

// Edge of the square type tile in pixels. _sideBySideWidth() counts with the same constant, so the
// measured width follows a change here.
constexpr int kTile = 44;

} // namespace

// Icon, wording and colour all follow from the one flag and are settled here; a voucher that gets
// synced later needs a new chip.
VoucherSyncChip::VoucherSyncChip(bool synced, QWidget *parent) : QWidget(parent), _synced(synced)
{
    setObjectName(QStringLiteral("voucherSyncChip"));
    const ResponsiveContext ctx(parent ? parent : this);
    const QColor colour = synced ? VoucherColors::synced : VoucherColors::unsynced;
    auto *row = rowIn(this, {}, 3);
    row->addWidget(new MaterialIconView(synced ? Glyphs::cloudDone : MaterialIcon::cloudOff, 13, colour, this));
    _text = new VText(synced ? ctx.text(QStringLiteral("Synced"), QStringLiteral("متزامن"))
                             : ctx.text(QStringLiteral("Not synced"), QStringLiteral("لم تتم المزامنة")),
                      ctx.theme()->textTheme.labelSmall.withWeight(600).withColor(colour), this);
    row->addWidget(_text);
    // Fixed both ways holds the chip to its size hint, so a layout with room to spare does not
    // stretch it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString VoucherSyncChip::text() const
{
    return _text->text();
}

VoucherCard::VoucherCard(Voucher voucher, std::function<void()> onTap, std::function<void()> onResync, QWidget *parent)
    : QWidget(parent), _voucher(std::move(voucher)), _onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("voucherCard"));
    const ResponsiveContext ctx(parent ? parent : this);
    const KitColors k = ctx.theme()->kit;
    const TextTheme &texts = ctx.theme()->textTheme;
    // Either trace of a reversal is enough, the time or the id of the reversing voucher. This flag
    // alters the status badge, while isReversal adds a badge of its own; the two are tested
    // independently, so one voucher may show both.
    const bool isReversed = _voucher.reversedAt.has_value() || _voucher.reversedByVoucherId.has_value();
    const bool isReversal = _voucher.reverseOfId.has_value();

    auto *body = new QWidget;
    auto *bodyColumn = columnIn(body);
    _grid = new QGridLayout;
    bodyColumn->addLayout(_grid);
    // Takes up spare height below the grid, so the rows stay together at the top when the card is
    // taller than its contents.
    bodyColumn->addStretch(1);
    _grid->setHorizontalSpacing(12);
    _grid->setVerticalSpacing(5);

    const QColor colour = voucherTypeColor(_voucher.type);
    _tile = new OutlinedBox({.fill = kit::withOpacity(colour, 0.15), .radius = AppCorner::card}, body);
    _tile->setFixedSize(kTile, kTile);
    // Lets a press on the tile pass through to what lies beneath it instead of ending at the tile.
    _tile->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *tileLayout = new QVBoxLayout(_tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    tileLayout->addWidget(new MaterialIconView(voucherTypeIcon(_voucher.type), 22, colour, _tile), 0, Qt::AlignCenter);

    // The number is what a voucher is found and told by: it is never cut. Where the tile is too
    // narrow to hold it beside the type tile and the amount, it takes a line of its own.
    _number = new VText(_voucher.voucherNumber, kit::textStyle(texts.bodyMedium.fontSize, 700, 1.3, k.text, 0, true), body);
    _number->setObjectName(QStringLiteral("voucherNumber"));
    _typeBadge = new VoucherTypeBadge(_voucher.type, body);

    // The date and the badges share a widget of their own, so _place() moves them as one grid item
    // however many there are.
    _marks = new QWidget(body);
    auto *marks = new FlowLayout(_marks, 6);
    auto *date = new VText(Formatters::date(_voucher.voucherDate), texts.bodySmall.withColor(k.muted), _marks);
    marks->addWidget(date);
    _statusBadge = new VoucherStatusBadge(_voucher.status, false, isReversed, _marks);
    marks->addWidget(_statusBadge);
    if (isReversal) {
        _reversalBadge = new VoucherReversalBadge(false, _marks);
        marks->addWidget(_reversalBadge);
    }
    _sync = new VoucherSyncChip(_voucher.synced, _marks);
    marks->addWidget(_sync);

    const QString description = localizeVoucherDescription(*ctx.l10n(), _voucher.description);
    // A blank description creates no widget at all. The null pointer then tells _place() to leave
    // out its row, giving two rows side by side instead of three.
    if (!description.isEmpty())
        _description = elidedLine(new VText(description, texts.bodySmall.withColor(k.muted), body));

    _end = new QWidget(body);
    auto *end = columnIn(_end, {}, 4);
    _amount = new VText(Formatters::amount(_voucher.totalAmount), texts.titleSmall.withWeight(700).withColor(k.text), _end);
    _amount->setObjectName(QStringLiteral("voucherAmount"));
    // Overrides the direction inherited from a right-to-left parent, so the figure reads the same
    // in Arabic.
    _amount->setLayoutDirection(Qt::LeftToRight);
    // An amount is read whole.
    _amount->setMaxLines(1);
    end->addWidget(_amount, 0, Qt::AlignTrailing);
    // For a synced voucher the callback is dropped and no button takes room under the amount.
    if (!_voucher.synced) {
        _resync = new VTapArea(std::move(onResync), _end, kVoucherTap);
        _resync->setObjectName(QStringLiteral("voucherResync"));
        _resync->setToolTip(QStringLiteral("إعادة المزامنة"));
        centreIconIn(_resync, 30, Glyphs::syncProblem, 20, VoucherColors::unsynced);
        end->addWidget(_resync, 0, Qt::AlignTrailing);
    }
    // _end spans several rows when placed side by side; the stretch keeps the amount at the top of
    // that height.
    end->addStretch(1);
    // No width is known yet, so the card starts side by side and resizeEvent() corrects it. This
    // has to follow the creation of every part, because _place() adds them to the grid without
    // creating any.
    _place(false);

    // A click takes the same path as a direct call of tap().
    _card = new VCard(body, {.padding = QMargins(14, 12, 14, 12), .onTap = whileAlive(this, [this] {
                                 tap();
                             })},
                      this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_card);
}

// The width the top row needs, from size hints alone, so the result does not depend on the current
// arrangement. With a number 120 wide, a badge of 60 and an amount of 90 it is 44 + 12 + 120 + 12
// + 60 + 12 + 90 = 350: a body of 349 is stacked, one of 350 is not. The marks and the description
// are not counted, as they sit on rows below.
int VoucherCard::_sideBySideWidth() const
{
    const int gap = _grid->horizontalSpacing();
    return kTile + gap + _number->sizeHint().width() + gap + _typeBadge->sizeHint().width() + gap + _end->sizeHint().width();
}

// Returns at once when the wanted arrangement already stands, so a run of resize events does not
// rebuild the grid each time. _placed is unset before the first call, which therefore always goes
// through.
void VoucherCard::_place(bool stacked)
{
    if (_placed && *_placed == stacked)
        return;
    _placed = stacked;
    // Removing a widget from the layout neither deletes nor hides it; it stays a child of the body
    // and is added again below. On the first call nothing is in the grid and the removals have no
    // effect.
    for (QWidget *w : std::initializer_list<QWidget *>{_tile, _number, _typeBadge, _marks, _description, _end}) {
        if (w)
            _grid->removeWidget(w);
    }
    // Column stretches belong to the grid and outlast its items. Without the reset, column 1 would
    // go on stretching after a switch to the stacked arrangement, which stretches column 2.
    for (int c = 0; c < 4; ++c)
        _grid->setColumnStretch(c, 0);
    if (!stacked) {
        // Side by side: the tile, the number with its type and the marks under it, the amount.
        const int rows = _description ? 3 : 2;
        _grid->addWidget(_tile, 0, 0, rows, 1, Qt::AlignTop);
        _grid->addWidget(_number, 0, 1);
        _grid->addWidget(_typeBadge, 0, 2, Qt::AlignTop);
        _grid->addWidget(_marks, 1, 1, 1, 2);
        if (_description)
            _grid->addWidget(_description, 2, 1, 1, 2);
        _grid->addWidget(_end, 0, 3, rows, 1);
        // The number's column takes the spare width, which pushes the type badge and the amount to
        // the trailing side.
        _grid->setColumnStretch(1, 1);
    } else {
        // Stacked: the tile, the type and the amount on top, the number across the whole tile.
        _grid->addWidget(_tile, 0, 0, Qt::AlignTop);
        _grid->addWidget(_typeBadge, 0, 1, Qt::AlignLeading | Qt::AlignVCenter);
        // Spans the last two columns, so the stretch given to column 2 goes to the amount while
        // the tile and the type keep their own width.
        _grid->addWidget(_end, 0, 2, 1, 2);
        _grid->addWidget(_number, 1, 0, 1, 4);
        _grid->addWidget(_marks, 2, 0, 1, 4);
        if (_description)
            _grid->addWidget(_description, 3, 0, 1, 4);
        _grid->setColumnStretch(2, 1);
    }
}

void VoucherCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The body's width follows the card's, whichever way its parts are placed, so the choice
    // never undoes itself.
    const QWidget *body = _grid->parentWidget();
    // A body with no width yet counts as wide enough, so it is not stacked before it has been laid
    // out.
    _place(body->width() > 0 && body->width() < _sideBySideWidth());
}

QString VoucherCard::numberText() const
{
    return _number->text();
}

QString VoucherCard::amountText() const
{
    return _amount->text();
}

QString VoucherCard::descriptionText() const
{
    return _description ? _description->text() : QString();
}

// The full type colour, as used for the icon, not the 15 percent tint that fills the tile.
QColor VoucherCard::tileColor() const
{
    return voucherTypeColor(_voucher.type);
}

void VoucherCard::tap()
{
    // Runs a copy, because the action may destroy this card, for instance by rebuilding the list,
    // and the callable has to outlive its own call. An empty callback makes the tap do nothing.
    if (auto action = _onTap)
        action();
}

} // namespace velmora
