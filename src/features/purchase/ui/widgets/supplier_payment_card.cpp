/*
 * Draws one supplier payment as a card that can be tapped, held or swiped away. The card builds
 * its labels and badges in its constructor, and an event filter on itself turns mouse events into
 * a tap or a long press, with the _hold timer and the _held flag deciding which. The surface wraps
 * such a card: a starting drag cancels the card's press, and a drag that ends far enough slides
 * the card out and awaits a confirmation. A yes leaves the card out; any other outcome slides it
 * back over the red strip painted behind it.
 */
#include "features/purchase/ui/widgets/supplier_payment_card.h"

#include "core/theme/app_metrics.h"
#include "core/theme/ledger_accents.h"
#include "core/utils/formatters.h"
#include "features/purchase/ui/widgets/supplier_filter_widgets.h"
#include "shared/extensions/responsive_context.h"
#include "shared/filters/ui/flow_layout.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/glyphs.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/card_column.h"
#include "shared/widgets/tinted_frame.h"
#include "shared/widgets/v_icon_tile.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"

#include <QContextMenuEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

namespace {

// How far the pointer may wander, as the sum of its x and y distances, before a press stops
// counting. A move of 5 across and 4 down gives 9 and cancels; exactly 8 still counts.
constexpr int kDragSlop = 8;

// A text of Latin letters and signs (a cheque number) reads left to right in both languages.
QWidget *badge(MaterialIcon icon, const QString &text, const QColor &color, QWidget *parent, bool leftToRight = false)
{
    auto *pill = tintedFrame(parent, QStringLiteral("paymentBadge"), LedgerAccents::tint(color, 0.1), LedgerAccents::tint(color, 0.25), AppCorner::chip);
    auto *row = rowIn(pill, QMargins(7, 3, 7, 3), 4);
    row->addWidget(new MaterialIconView(icon, 11, color, pill), 0, Qt::AlignVCenter);
    auto *label = new VText(text, kit::textStyle(10, 700, 1.3, color), pill);
    label->setMaxLines(1);
    if (leftToRight)
        label->setLayoutDirection(Qt::LeftToRight);
    row->addWidget(label, 0, Qt::AlignVCenter);
    return pill;
}

} // namespace

SupplierPaymentCard::SupplierPaymentCard(SupplierPayment payment, std::optional<QString> supplierName,
                                         std::optional<QString> invoiceNumber, std::function<void(const SupplierPayment &)> onTap,
                                         std::function<void(const SupplierPayment &)> onLongPress, QWidget *parent)
    : QWidget(parent), _payment(std::move(payment)), _onTap(std::move(onTap)), _onLongPress(std::move(onLongPress))
{
    setObjectName(QStringLiteral("supplierPaymentCard"));
    setCursor(Qt::PointingHandCursor);
    const ResponsiveContext ctx(parent ? parent : this);
    const auto theme = ctx.theme();
    const KitColors &kit = theme->kit;
    const QColor red = LedgerAccents::owed;

    const CardColumn shell = fillWithCardColumn(this, 8, {.padding = QMargins(14, 12, 14, 12)});
    _card = shell.card;
    QWidget *body = shell.body;
    QVBoxLayout *column = shell.column;
    // Made without a parent widget; the column takes the row over in addLayout below, while the
    // labels in it belong to body.
    auto *top = rowIn(nullptr, {}, 12);
    top->addWidget(new VIconTile(MaterialIcon::payments, {.size = 40, .tone = VIconTileTone::dangerSoft}, body), 0, Qt::AlignTop);
    auto *names = columnIn(nullptr, {}, 2);
    // The placeholder stands in only for a missing name; a present but empty one is shown as it
    // is.
    _name = new VText(supplierName.value_or(ctx.text(QStringLiteral("Unknown supplier"), QStringLiteral("مورّد غير معروف"))),
                      theme->textTheme.bodyLarge.withWeight(700).withColor(kit.text), body);
    _name->setObjectName(QStringLiteral("paymentSupplier"));
    _name->setMaxLines(1);
    _name->setElide(true);
    names->addWidget(_name);
    // Without a payment number the first 8 characters of the id stand in, so "a1b2c3d4-e5f6" shows
    // as "a1b2c3d4".
    const QString number = _payment.paymentNumber && !_payment.paymentNumber->isEmpty() ? *_payment.paymentNumber : _payment.id.left(8);
    _number = new VText(number, kit::textStyle(AppTypeSize::small, 500, 1.3, kit.muted, 0, true), body);
    _number->setObjectName(QStringLiteral("paymentNumber"));
    _number->setMaxLines(1);
    names->addWidget(_number);
    // The stretch gives the spare width to the names, which keeps the figures at the far edge of
    // the row.
    top->addLayout(names, 1);
    auto *figures = columnIn(nullptr, {}, 2);
    _amount = new VText(Formatters::amount(_payment.amount), theme->textTheme.titleSmall.withWeight(700).withColor(red), body);
    _amount->setObjectName(QStringLiteral("paymentAmount"));
    // Forcing left to right keeps the figure's signs and digits in order under Arabic, so the side
    // it is aligned to has to be picked by hand from the screen's direction. The date below needs
    // the same pair.
    _amount->setLayoutDirection(Qt::LeftToRight);
    _amount->setAlignment(ctx.isRtl() ? Qt::AlignLeft : Qt::AlignRight);
    figures->addWidget(_amount);
    _date = new VText(Formatters::date(_payment.paymentDate), theme->textTheme.bodySmall.withColor(kit.muted), body);
    _date->setObjectName(QStringLiteral("paymentDate"));
    _date->setLayoutDirection(Qt::LeftToRight);
    _date->setAlignment(ctx.isRtl() ? Qt::AlignLeft : Qt::AlignRight);
    figures->addWidget(_date);
    top->addLayout(figures);
    column->addLayout(top);

    auto *pills = new QWidget(body);
    auto *flow = new FlowLayout(pills, 6);
    auto addBadge = [&](MaterialIcon icon, const QString &text, const QColor &color, bool leftToRight = false) {
        flow->addWidget(badge(icon, text, color, pills, leftToRight));
        _badges << text;
    };
    // An empty id counts as no link, and the payment then shows as a prepayment even if an invoice
    // number was passed in.
    const bool linked = _payment.purchaseInvoiceId && !_payment.purchaseInvoiceId->isEmpty();
    if (linked) {
        // The number shows once the device holds the invoice; the pill shows the link either way.
        const QString invoice = ctx.text(QStringLiteral("Invoice"), QStringLiteral("فاتورة"));
        addBadge(MaterialIcon::link, invoiceNumber ? invoice + QLatin1Char(' ') + *invoiceNumber : invoice, LedgerAccents::link);
    } else {
        addBadge(MaterialIcon::info, ctx.text(QStringLiteral("Prepayment"), QStringLiteral("دفعة مقدّمة")), LedgerAccents::pending);
    }
    // The three known codes get their own words and colour; any other value is shown as stored, in
    // the muted colour.
    const QString &method = _payment.paymentMethod;
    if (method == u"cash")
        addBadge(MaterialIcon::money, ctx.text(QStringLiteral("Cash"), QStringLiteral("نقد")), LedgerAccents::settled);
    else if (method == u"bank")
        addBadge(MaterialIcon::accountBalance, ctx.text(QStringLiteral("Bank"), QStringLiteral("تحويل بنكي")), LedgerAccents::link);
    else if (method == u"check")
        addBadge(MaterialIcon::receipt, ctx.text(QStringLiteral("Check"), QStringLiteral("شيك")), LedgerAccents::cheque);
    else
        addBadge(MaterialIcon::money, method, kit.muted);
    if (_payment.synced)
        addBadge(MaterialIcon::checkCircle, ctx.text(QStringLiteral("Synced"), QStringLiteral("مؤكد")), LedgerAccents::settled);
    else
        addBadge(Glyphs::clock, ctx.text(QStringLiteral("Pending"), QStringLiteral("قيد الإرسال")), LedgerAccents::pending);
    // The cheque number comes last and only for a cheque payment, so a number left on a cash
    // payment stays hidden. A number 1042 reads "# 1042".
    if (method == u"check" && _payment.checkNumber && !_payment.checkNumber->isEmpty())
        addBadge(Glyphs::tag, QStringLiteral("# ") + *_payment.checkNumber, LedgerAccents::cheque, true);
    column->addWidget(pills);

    const QString notes = _payment.notes.value_or(QString());
    // Notes that hold the reversal marker anywhere are left out whole, not just the marked part.
    // No label is made then, which is why notesText checks for one.
    if (!notes.isEmpty() && !notes.contains(QStringLiteral("[REVERSED"))) {
        _notes = new VText(notes, theme->textTheme.bodySmall.withColor(kit.muted), body);
        QTextLayout::FormatRange italic;
        italic.start = 0;
        // The range has to span the full text, since characters outside it would stay upright.
        italic.length = int(notes.size());
        italic.format.setFontItalic(true);
        _notes->setFormats({italic});
        _notes->setObjectName(QStringLiteral("paymentNotes"));
        _notes->setMaxLines(2);
        _notes->setElide(true);
        column->addWidget(_notes);
    }

    _hold = new QTimer(this);
    _hold->setSingleShot(true);
    _hold->setInterval(longPressMs);
    connect(_hold, &QTimer::timeout, this, [this] {
        // Set before the action runs, so the release that follows the hold is not taken for a tap
        // as well.
        _held = true;
        longPress();
    });
    // Comes last because the filter uses _hold as soon as a press arrives.
    installEventFilter(this);
}

QString SupplierPaymentCard::nameText() const
{
    return _name->text();
}

QString SupplierPaymentCard::numberText() const
{
    return _number->text();
}

QString SupplierPaymentCard::amountText() const
{
    return _amount->text();
}

QString SupplierPaymentCard::dateText() const
{
    return _date->text();
}

QString SupplierPaymentCard::notesText() const
{
    return _notes ? _notes->text() : QString();
}

QWidget *SupplierPaymentCard::pressTarget() const
{
    return const_cast<SupplierPaymentCard *>(this);
}

// The badges wrap, so a narrower card may need more lines; the layout is asked for the height at
// that width, and the size hint serves only when it has no such answer.
int SupplierPaymentCard::heightForWidth(int width) const
{
    return layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : sizeHint().height();
}

// Ends the press without running any action: the timer can no longer fire, and _held makes the
// coming release do nothing. The next left press clears the flag.
void SupplierPaymentCard::cancelPress()
{
    _hold->stop();
    _held = true;
}

void SupplierPaymentCard::longPress()
{
    // Both are copied to the stack first, because the action may destroy the card and its members
    // while it is still running.
    auto onLongPress = _onLongPress;
    const SupplierPayment payment = _payment;
    if (onLongPress)
        onLongPress(payment);
}

void SupplierPaymentCard::tap()
{
    // The action may close the screen that holds the card.
    auto onTap = _onTap;
    const SupplierPayment payment = _payment;
    if (onTap)
        onTap(payment);
}

// A left press starts the timer. The release is a tap only if the timer is still running, the
// pointer has not strayed and it lies within the card; if the timer ran out first, the long press
// has already happened.
bool SupplierPaymentCard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != this)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() != Qt::LeftButton)
            return false;
        _held = false;
        _pressAt = e->position().toPoint();
        _hold->start();
        return true;
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (_hold->isActive() && (e->position().toPoint() - _pressAt).manhattanLength() > kDragSlop)
            cancelPress();
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() != Qt::LeftButton)
            return false;
        // Read before the timer is stopped below, since stopping it would make every release look
        // held.
        const bool wasHeld = _held || !_hold->isActive();
        _hold->stop();
        // The state is reset before tap(), after which no member is touched, as the tap may end
        // the card.
        _held = false;
        if (!wasHeld && rect().contains(e->position().toPoint()))
            tap();
        return true;
    }
    // A context menu request acts as a long press at once. Stopping the timer keeps a press in
    // progress from firing it a second time.
    case QEvent::ContextMenu:
        _hold->stop();
        _held = true;
        longPress();
        return true;
    default:
        return false;
    }
}

// ---- the swipe ----

SwipeToDeleteSurface::SwipeToDeleteSurface(QString key, SupplierPaymentCard *card, std::function<QCoro::Task<bool>()> confirmDismiss,
                                           QWidget *parent)
    : CardSwipeFrame(key, card, {.triggerShare = dismissShare, .sidewaysOnly = true}, parent), _confirm(std::move(confirmDismiss))
{
    setObjectName(key);
    _slide = new QVariantAnimation(this);
    _slide->setDuration(slideMs);
    _slide->setEasingCurve(QEasingCurve::OutCubic);
    // Every animation step goes through _setPull, so the slide and the finger's drag move the card
    // by the same value.
    connect(_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { _setPull(v.toReal()); });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    kit::followTheme(this);
}

void SwipeToDeleteSurface::_dragStarted()
{
    if (SupplierPaymentCard *c = card())
        c->cancelPress();
}

void SwipeToDeleteSurface::_released(bool far)
{
    if (far)
        settle();
    else
        _slideTo(0);
}

// Starts from the current pull, so a slide that turns round midway does not jump. It never waits
// for the animation: the task ends as soon as the slide has started, and callers can ignore it.
QCoro::Task<void> SwipeToDeleteSurface::_slideTo(qreal to)
{
    _slide->stop();
    _slide->setStartValue(pull());
    _slide->setEndValue(to);
    _slide->start();
    co_return;
}

// Slides the card out while the question is asked. _busy turns away a second call until the answer
// comes, and _dismissed turns away all calls after a yes. Without a confirm callback the answer is
// no and the card returns.
QCoro::Task<void> SwipeToDeleteSurface::settle()
{
    if (_busy || _dismissed)
        co_return;
    _busy = true;
    // The surface may be destroyed while the answer is awaited, so after the await members are
    // reached only through this guarded pointer, once it is checked.
    QPointer<SwipeToDeleteSurface> self(this);
    _slideTo(width());
    bool confirmed = false;
    if (_confirm) {
        auto asking = _confirm();
        confirmed = co_await asking;
    }
    if (!self)
        co_return;
    self->_busy = false;
    if (confirmed) {
        // The list drops the row when the payment goes from the table.
        self->_dismissed = true;
        // The answer can come before the slide has ended, or after the width has changed, so the
        // card is put at the full current width directly.
        self->_slide->stop();
        self->_setPull(self->width());
        co_return;
    }
    self->_slideTo(0);
}

void SwipeToDeleteSurface::paintEvent(QPaintEvent *)
{
    if (pull() <= 0)
        return;
    const KitColors kit = kit::colors(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(LedgerAccents::owed);
    p.drawRoundedRect(QRectF(rect()), AppCorner::card, AppCorner::card);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QString label = ResponsiveContext(this).text(QStringLiteral("Delete"), QStringLiteral("حذف"));
    const QFont font = kit::fontOf(kit::textStyle(14, 700, 1.2, kit.onAccent));
    const qreal textWidth = QFontMetricsF(font).horizontalAdvance(label);
    const qreal icon = 22;
    // At the end edge, where the card has left.
    const qreal endX = rtl ? 20.0 : width() - 20.0;
    // Lays the label against the end edge and the icon inward of it. At width 400 with a label 42
    // wide, left to right gives text at 338 and icon at 308; right to left gives 20 and 70.
    const qreal textX = rtl ? endX : endX - textWidth;
    const qreal iconX = rtl ? textX + textWidth + 8 : textX - 8 - icon;
    MaterialIcon::paint(p, QRectF(iconX, height() / 2.0 - icon / 2, icon, icon), MaterialIcon::delete_, kit.onAccent);
    p.setFont(font);
    p.setPen(kit.onAccent);
    // The extra pixel of width keeps rounding from cutting the last letter.
    p.drawText(QRectF(textX, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, label);
}

} // namespace velmora
