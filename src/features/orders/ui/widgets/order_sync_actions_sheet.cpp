/*
 * Offers two repairs for an order that is not fully synced, sending it again or replacing it with
 * a new copy, in a bottom sheet opened by a button. The body is drawn from _rejected,
 * _rejectionReason, _supersededBy and _busy, so _rebuild has to follow a change to them. It starts
 * in the local-only state, and a queued read may turn that into a rejection. Both tiles end in
 * _runRepair, which awaits the work and passes the outcome to _showResult to close the sheet and
 * show a toast. The body can be destroyed during an await, so the coroutines check a QPointer
 * before touching it again.
 */
#include "features/orders/ui/widgets/order_sync_actions_sheet.h"

#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/theme/app_metrics.h"
#include "core/utils/while_alive.h"
#include "features/orders/data/order_reads.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/layouts/layout_items.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_icon_tile.h"
#include "shared/widgets/outlined_box_paint.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"
#include "shared/widgets/watched_choice.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr MaterialIcon kSyncProblem{0xe629};
constexpr MaterialIcon kError{0xe000};
constexpr MaterialIcon kRenew{0xe863};
constexpr MaterialIcon kSwap{0xe8d4};
// Marks a reason that carries a replacement order's id instead of an explanation;
// _loadRejectionState cuts it off and keeps the rest.
const QString kSupersededPrefix = QStringLiteral("superseded_by:");

constexpr int kBannerRadius = AppCorner::card;
constexpr int kTileRadius = AppCorner::tile;
constexpr qreal kTileBox = 42;
constexpr qreal kTileIcon = 22;

struct Tones {
    QColor green, red, orange, blue;
};

// The braces fill Tones by position, so their order has to follow its fields: green, red, orange,
// blue.
Tones tonesOf(const QWidget *widget)
{
    const KitColors k = kit::colors(widget);
    return {k.available, k.danger, k.warn, k.info};
}

// Derives the whole banner from one accent: 8% opacity for the fill, 35% for the border, full
// strength for the icon and title.
_InfoBanner *bannerIn(const QColor &accent, MaterialIcon icon, const QString &title, const QString &message, QWidget *parent)
{
    return new _InfoBanner(kit::withOpacity(accent, 0.08), kit::withOpacity(accent, 0.35), accent, icon, title, message, parent);
}

} // namespace

// ---- the banner ----

_InfoBanner::_InfoBanner(QColor background, QColor border, QColor foreground, MaterialIcon icon, const QString &title,
                         const QString &message, QWidget *parent)
    : QWidget(parent)
    , _background(background)
    , _border(border)
{
    setObjectName(QStringLiteral("infoBanner"));
    ResponsiveContext ctx(this);
    const TextTheme text = ctx.textTheme();
    auto *row = rowIn(this, QMargins(14, 12, 14, 12), 10);
    row->addWidget(new MaterialIconView(icon, 20, foreground, this), 0, Qt::AlignTop);
    auto *column = columnIn(nullptr, {}, 2);
    _title = new VText(title, text.bodyMedium.withWeight(700).withColor(foreground), this);
    TextStyle body = text.bodySmall.withColor(ctx.theme()->kit.text);
    body.height = 1.4;
    // A server's reason is shown as the text it is: the kit's text draws no markup.
    _message = new VText(message, body, this);
    // A message written the other way (a server's English reason in the Arabic sheet) keeps its
    // own order, on the banner's reading side.
    const Qt::LayoutDirection own = message.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    // An empty message is left out because isRightToLeft is false for it, which would flip it in a
    // right-to-left sheet. In the flipped case the trailing edge is the banner's reading side:
    // English text in the Arabic sheet is laid out left to right, so trailing means right.
    if (!message.isEmpty() && own != layoutDirection()) {
        _message->setLayoutDirection(own);
        _message->setAlignment(Qt::AlignTrailing);
    }
    column->addWidget(_title);
    column->addWidget(_message);
    row->addLayout(column, 1);
}

void _InfoBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    kit::fillOutlinedBox(p, kit::hairlineBox(rect()), kBannerRadius, _background, _border);
}

// ---- the action tile ----

_ActionTile::_ActionTile(MaterialIcon icon, QColor accent, const QString &title, const QString &description,
                         std::function<void()> onTap, QWidget *parent)
    : VTapArea(std::move(onTap), parent)
    , _icon(icon)
    , _accent(accent)
{
    ResponsiveContext ctx(this);
    const TextTheme text = ctx.textTheme();
    auto *row = new QHBoxLayout(this);
    // The icon tile and the chevron are painted at either end: the text keeps clear of both,
    // whichever way the row reads.
    const int side = 14 + int(kTileBox) + 12;
    // The margin is 14 + 42 + 12 = 68 at both ends. Being equal, it needs no change when the
    // direction flips.
    row->setContentsMargins(side, 12, side, 12);
    auto *column = columnIn(nullptr, {}, 3);
    _title = new VText(title, text.titleSmall.withWeight(700).withColor(accent), this);
    TextStyle body = text.bodySmall.withColor(ctx.theme()->kit.textSoft);
    body.height = 1.4;
    column->addWidget(_title);
    column->addWidget(new VText(description, body, this));
    row->addLayout(column, 1);
    // The icon tile is painted and so unknown to the layout. Its 42 units plus 12 above and 12
    // below need at least 66, even when the texts are shorter.
    setMinimumHeight(int(kTileBox) + 24);
}

void _ActionTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto theme = ResponsiveContext(this).theme();
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath surface;
    surface.addRoundedRect(area, kTileRadius, kTileRadius);
    // A colour scheme may leave this role unset, which gives an invalid QColor; the plain surface
    // colour then stands in.
    const QColor highest = theme->colorScheme.surfaceContainerHighest.isValid() ? theme->colorScheme.surfaceContainerHighest
                                                                                : theme->colorScheme.surface;
    p.fillPath(surface, hasAction() ? kit::withOpacity(_accent, 0.06) : kit::withOpacity(highest, 0.30));

    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal width = area.width();
    // Painted rectangles do not follow the layout direction by themselves, so they are given in
    // left-to-right terms and flipped here. With a width of 300, the tile at 14 to 56 moves to 244
    // to 286.
    const auto mirrored = [rtl, width](const QRectF &r) {
        return rtl ? QRectF(width - r.x() - r.width(), r.y(), r.width(), r.height()) : r;
    };
    const QRectF tile = mirrored(QRectF(14, 12, kTileBox, kTileBox));
    paintIconTile(p, tile, AppCorner::card, kit::withOpacity(_accent, 0.12), _icon, kTileIcon,
                  hasAction() ? _accent : kit::withOpacity(_accent, 0.5));

    const QColor variant = theme->colorScheme.onSurfaceVariant.isValid() ? theme->colorScheme.onSurfaceVariant
                                                                         : theme->colorScheme.onSurface;
    // The chevron is centred on the real height, while the icon tile stays 12 from the top when
    // long text makes the row taller. At the minimum height of 66 its top is at (66 - 20) / 2 =
    // 23.
    const QRectF chevron = mirrored(QRectF(width - 14 - 20, (height() - 20) / 2.0, 20, 20));
    // The chevron points to the reading start, as the sheet's Arabic rows read.
    MaterialIcon::paint(p, chevron, MaterialIcon(0xe5cb), kit::withOpacity(variant, 0.5));
}

// ---- the sheet's body ----

_OrderSyncActionsBody::_OrderSyncActionsBody(Order order, QWidget *parent) : QWidget(parent), _order(std::move(order))
{
    setObjectName(QStringLiteral("orderSyncActions"));
    // Every text of the sheet is Arabic.
    setLayoutDirection(Qt::RightToLeft);
    _column = columnIn(this, QMargins(20, 4, 20, 20), 12);
    // Draws the local-only state at once, so the sheet has content while the rejection is still
    // being read. It needs _column, which is set just above.
    _rebuild();
    // Once the sheet has taken the body in: the rejection is read through the window's scope.
    QMetaObject::invokeMethod(
        this, [this] { _loadRejectionState(); }, Qt::QueuedConnection);
}

QCoro::Task<void> _OrderSyncActionsBody::_loadRejectionState()
{
    // Members may be used directly up to the co_await; after it, only through this pointer once it
    // has been tested.
    QPointer<_OrderSyncActionsBody> self(this);
    auto *scope = ProviderScope::of(this);
    if (!scope)
        co_return;
    std::optional<OrderRejection> found;
    try {
        // The shared pointer stays in the coroutine's frame across the await, so the actions
        // object outlives the read.
        std::shared_ptr<OrderSyncActions> actions = scope->read(orderSyncActionsProvider);
        auto read = actions->readRejection(_order.id);
        found = co_await read;
    } catch (...) {
        // The sheet keeps its first state: the order saved on this device only.
        co_return;
    }
    // Either the body went away during the read or no rejection was found; in both cases there is
    // nothing to redraw.
    if (!self || !found)
        co_return;
    self->_rejected = found->rejected;
    self->_rejectionReason = found->reason;
    // "superseded_by:abc" leaves "abc" here. _rejectionReason keeps the full string, which is not
    // displayed because _rebuild tests _supersededBy first.
    if (found->reason.startsWith(kSupersededPrefix))
        self->_supersededBy = found->reason.mid(kSupersededPrefix.size());
    self->_rebuild();
}

void _OrderSyncActionsBody::_rebuild()
{
    // Every row is made anew from the state fields, and the member pointers are reassigned below.
    // A pointer to a row taken before a rebuild must not be used after it.
    clearLayoutTree(_column);
    ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const Tones tone = tonesOf(this);

    auto *heading = rowIn(nullptr, {}, 10);
    const QColor headingColor = _rejected ? tone.red : tone.orange;
    heading->addWidget(new MaterialIconView(_rejected ? kError : kSyncProblem, 24, headingColor, this));
    _heading = new VText(_rejected ? QStringLiteral("السيرفر رفض الحفظ") : QStringLiteral("الفاتورة لم تُرفَع"),
                         theme->textTheme.titleMedium.withWeight(700).withColor(headingColor), this);
    _heading->setObjectName(QStringLiteral("syncSheetHeading"));
    heading->addWidget(_heading, 1);
    _column->addLayout(heading);

    // The order of the tests matters: a replaced order also has a non-empty reason and would
    // otherwise show the raw prefix. A rejection without a reason has no text for the red banner,
    // so it shares the local-only one.
    if (!_supersededBy.isEmpty()) {
        _banner = bannerIn(tone.blue, kSwap, QStringLiteral("تم استبدال هذه الفاتورة"),
                           QStringLiteral("نسخة جديدة أُنشئت محلياً بالمعرّف: ") + _supersededBy, this);
    } else if (!_rejected || _rejectionReason.isEmpty()) {
        _banner = bannerIn(tone.orange, MaterialIcon::info, QStringLiteral("الفاتورة محفوظة محلياً فقط"),
                           QStringLiteral("لم تُرفَع إلى السيرفر بعد. اضغط «إعادة المزامنة» لمحاولة الرفع الآن."), this);
    } else {
        _banner = bannerIn(tone.red, MaterialIcon::errorOutline, QStringLiteral("سبب الرفض من السيرفر"), _rejectionReason, this);
    }
    _column->addWidget(_banner);

    // Both stay empty while a repair runs, which makes _ActionTile paint the tiles faded.
    std::function<void()> retry;
    std::function<void()> recreate;
    if (!_busy) {
        retry = whileAlive(this, [this] {
            _runRetry();
        });
        recreate = whileAlive(this, [this] {
            _runRecreate();
        });
    }
    _retry = new _ActionTile(MaterialIcon::refresh, tone.green, QStringLiteral("إعادة المزامنة"),
                             QStringLiteral("إعادة محاولة الرفع باستخدام نفس المعرّف — السيرفر يرجع الصف القائم لو كان قد حفظ بالأصل."),
                             retry, this);
    _retry->setObjectName(QStringLiteral("syncRetry"));
    _recreate = new _ActionTile(kRenew, tone.red, QStringLiteral("إعادة الإنشاء"),
                                _rejected ? QStringLiteral("يبدو أن المحاولات السابقة رُفضت. أَنشئ نسخة جديدة بمعرّف مختلف.")
                                          : QStringLiteral("خيار أخير — أَنشئ نسخة جديدة من الفاتورة بمعرّف مختلف ومفتاح idempotency جديد."),
                                recreate, this);
    _recreate->setObjectName(QStringLiteral("syncRecreate"));
    _column->addWidget(_retry);
    _column->addWidget(_recreate);
    // The bar of an earlier build went with the cleared column, so the pointer is null unless a
    // repair is running.
    _progress = nullptr;
    if (_busy) {
        _progress = thinBusyBar(this, "syncProgress");
        _column->addWidget(_progress);
    }
}

QCoro::Task<void> _OrderSyncActionsBody::_runRetry()
{
    // A second tap during a repair ends here, because _runRepair sets _busy before it first
    // suspends.
    if (_busy || !ProviderScope::of(this))
        co_return;
    auto running = _runRepair(false);
    co_await running;
}

QCoro::Task<void> _OrderSyncActionsBody::_runRecreate()
{
    if (_busy || !ProviderScope::of(this))
        co_return;
    QPointer<_OrderSyncActionsBody> self(this);
    auto ask = VConfirmDialog::show(
        this,
        QStringLiteral("سيتم إنشاء نسخة جديدة مطابقة تماماً للفاتورة (نفس المنتجات والكميات والأسعار والخصومات) بمعرّف جديد ودفعها "
                       "للسيرفر، و«حذف الفاتورة القديمة» نهائياً. استخدم هذا الخيار فقط إذا فشلت إعادة المزامنة عدة مرات."),
        QStringLiteral("إعادة الإنشاء"),
        {.cancelLabel = QStringLiteral("إلغاء"), .confirmLabel = QStringLiteral("إنشاء نسخة جديدة"), .destructive = true, .icon = kRenew});
    const bool confirmed = co_await ask;
    // _busy is not set while the question is open, so a retry may have started meanwhile. It is
    // tested again, after making sure that the body still exists.
    if (!confirmed || !self || self->_busy)
        co_return;
    auto running = self->_runRepair(true);
    co_await running;
}

QCoro::Task<void> _OrderSyncActionsBody::_runRepair(bool recreate)
{
    auto *scope = ProviderScope::of(this);
    // Tested before _busy is set: the flag is not cleared afterwards, so leaving later than this
    // would keep both tiles disabled.
    if (!scope)
        co_return;
    QPointer<_OrderSyncActionsBody> self(this);
    _busy = true;
    // Redraws with the tiles disabled and the progress bar in place before the work starts.
    _rebuild();
    OrderSyncActionResult result;
    try {
        std::shared_ptr<OrderSyncActions> actions = scope->read(orderSyncActionsProvider);
        // Only the chosen call is started. Both take the id of the order the sheet was opened for.
        auto repair = recreate ? actions->recreateOrder(_order.id) : actions->retrySync(_order.id);
        result = co_await repair;
    } catch (...) {
        // An exception becomes an ordinary failed outcome, so _showResult has a single path for
        // every ending. The exception must be read inside the catch block, where it is still
        // current.
        result = OrderSyncActionResult{OrderSyncActionOutcome::failed, exceptionText(std::current_exception()), std::nullopt};
    }
    if (self)
        self->_showResult(result, recreate);
}

void _OrderSyncActionsBody::_showResult(OrderSyncActionResult result, bool recreate)
{
    VModalLayer *layer = VModalLayer::of(this);
    // A sheet closed while the repair ran says nothing.
    if (!layer || layer->isFinished())
        return;
    // Taken before the sheet is finished, since closing it can destroy this body. From finish
    // onwards only locals and the by-value parameters are used.
    QPointer<QWidget> window = this->window();
    layer->finish(true);
    if (!window)
        return;
    QString text;
    // Danger is the starting kind, so the failed case below sets only its text.
    VToastKind kind = VToastKind::danger;
    switch (result.outcome) {
    case OrderSyncActionOutcome::requeued:
        kind = VToastKind::ok;
        text = recreate ? QStringLiteral("تم إنشاء نسخة جديدة مطابقة وحُذفت القديمة — جارٍ الرفع")
                        : QStringLiteral("تمت إعادة الإرسال — انتظر المزامنة");
        break;
    case OrderSyncActionOutcome::alreadySynced:
        kind = VToastKind::info;
        text = QStringLiteral("الفاتورة متزامنة مسبقاً");
        break;
    case OrderSyncActionOutcome::notFound:
        kind = VToastKind::warn;
        text = QStringLiteral("لم يُعثر على الفاتورة محلياً");
        break;
    case OrderSyncActionOutcome::failed:
        // A failure without a message still gets a reason in the toast, the Arabic for "unknown
        // reason".
        text = QStringLiteral("فشلت العملية: ") + result.message.value_or(QStringLiteral("سبب غير معروف"));
        break;
    }
    VToast::show(window, text, {.kind = kind});
}

QCoro::Task<void> showOrderSyncActionsSheet(QWidget *context, Order order)
{
    // The body is made without a parent, for the sheet to take in. The order arrives by value
    // because this coroutine can outlast the caller's copy.
    auto shown = VBottomSheet::show<bool>(context, new _OrderSyncActionsBody(std::move(order)),
                                          {.maxHeightFactor = 1.0, .dragHandle = true});
    // Completes when the sheet closes; the bool it was finished with is not passed on.
    co_await shown;
}

// ---- the button ----

bool OrderSyncActionsButton::isOffered(const Order &order)
{
    if (isRefundOrder(order))
        return false;
    // The synced flag alone is not enough. An order marked synced whose server id is missing or
    // only spaces is still offered the repair, and so is an unsynced one that has an id; only the
    // flag together with a real id hides the button.
    return !(order.synced && !order.serverId.value_or(QString()).trimmed().isEmpty());
}

OrderSyncActionsButton::OrderSyncActionsButton(Order order, QWidget *parent) : QWidget(parent), _order(std::move(order))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    if (!isOffered(_order)) {
        // Hidden explicitly, so showing the parent does not bring it back, and the Ignored policy
        // keeps its size hint out of the surrounding layout. The choice is made once, from the
        // order given at construction.
        setVisible(false);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        return;
    }
    const QColor orange = kit::colors(this).warn;
    _button = new VButton(QStringLiteral("إعادة المزامنة"),
                          whileAlive(this, [this] {
                              // The returned task is dropped on purpose: a QCoro task starts at
                              // once and runs on without its handle. The order is copied into it,
                              // so the sheet does not depend on this button's member.
                              showOrderSyncActionsSheet(this, _order);
                          }),
                          {.variant = VButtonVariant::outlined, .size = VButtonSize::sm, .icon = kSyncProblem, .color = orange}, this);
    _button->setObjectName(QStringLiteral("orderSyncButton"));
    row->addWidget(_button);
}

} // namespace velmora
