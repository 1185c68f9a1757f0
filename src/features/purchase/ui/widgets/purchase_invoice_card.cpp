/*
 * Shows purchase invoices as cards and supplies the small parts around them: divider, pill, status
 * look, amount texts and supplier label. A card works out its texts and colours once in the
 * constructor and paints them itself instead of using child labels; only the supplier's name comes
 * later, from a coroutine that stores it and asks for a repaint. The swipe surface holds a card
 * and paints a coloured band behind it, and a far swipe and its context menu run the same
 * callback. Painted rectangles are mirrored by hand for right to left, so each position below has
 * two forms.
 */
#include "features/purchase/ui/widgets/purchase_invoice_card.h"

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/theme/app_metrics.h"
#include "core/theme/purchase_invoice_colors.h"
#include "core/utils/formatters.h"
#include "core/utils/money.h"
#include "core/utils/while_alive.h"
#include "features/contacts/data/contact_repository.h"
#include "features/purchase/data/purchase_references.h"
#include "features/purchase/ui/widgets/supplier_contact_read.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/outlined_box_paint.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_fill_box.h"
#include "shared/widgets/v_icon_tile.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"

#include <QContextMenuEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>

namespace velmora {

namespace {

QColor tinted(QColor color, qreal alpha)
{
    color.setAlphaF(alpha);
    return color;
}

} // namespace

// The rule is bound to the object name so that it styles this line alone, and HexArgb keeps the
// border colour's alpha, which the plain colour name would drop.
QWidget *invoiceDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QStringLiteral("invoiceDivider"));
    line->setFixedHeight(1);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(QStringLiteral("#invoiceDivider { background: %1; }").arg(kit::colors(parent).border.name(QColor::HexArgb)));
    return line;
}

// The frame needs its object name before this call, because the selector is built from it. That
// selector also keeps the border off the frame's children.
void styleInvoiceBox(QWidget *frame)
{
    frame->setAttribute(Qt::WA_StyledBackground);
    frame->setStyleSheet(QString(QStringLiteral("#") + frame->objectName() + QStringLiteral(" { border: 1px solid %1; ") + cssRadius(AppCorner::field)
                                 + QStringLiteral(" }"))
                             .arg(kit::colors(frame).border.name(QColor::HexArgb)));
}

// Keeps a text such as a number reading left to right while placing it at the side where the
// surrounding layout starts. The direction is read before the text's own is changed, since a text
// without a parent is asked itself and would then answer left to right.
void leftToRightAtStart(VText *text)
{
    const bool rtl = ResponsiveContext(text->parentWidget() ? text->parentWidget() : text).isRtl();
    text->setLayoutDirection(Qt::LeftToRight);
    text->setAlignment((rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
}

// A solid pill is filled with the colour and carries an arrow; otherwise the colour is the ink
// over a 12% tint of itself. The Maximum policy stops a layout from stretching the pill beyond its
// content.
QWidget *invoiceTonePill(const QString &text, const QColor &color, bool solid, QWidget *parent)
{
    auto *pill = new VFillBox(solid ? color : tinted(color, 0.12), AppCorner::chip, parent);
    pill->setObjectName(QStringLiteral("invoicePill"));
    const QColor ink = solid ? PurchaseInvoiceColors::onSolid : color;
    auto *row = rowIn(pill, QMargins(8, 3, 8, 3), 4);
    if (solid)
        row->addWidget(new MaterialIconView(MaterialIcon::arrowBack, 12, ink, pill), 0, Qt::AlignVCenter);
    auto *label = new VText(text, kit::textStyle(AppTypeSize::caption, 700, 1.3, ink), pill);
    label->setObjectName(QStringLiteral("invoicePillText"));
    label->setMaxLines(1);
    row->addWidget(label, 0, Qt::AlignVCenter);
    pill->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return pill;
}

// A status not listed here is shown as its raw text in the same colour as a cancelled invoice, so
// a new value still appears on the card.
InvoiceStatusLook purchaseInvoiceListStatus(const QString &status, const QWidget *context)
{
    const ResponsiveContext ctx(context);
    namespace C = PurchaseInvoiceColors;
    if (status == u"draft")
        return {ctx.text(QStringLiteral("Draft"), QStringLiteral("مسودة")), C::draft};
    if (status == u"approved")
        return {ctx.text(QStringLiteral("Approved"), QStringLiteral("معتمد")), C::approvedOnList};
    if (status == u"partial_paid")
        return {ctx.text(QStringLiteral("Partial"), QStringLiteral("مدفوعة جزئياً")), C::partlyPaid};
    if (status == u"paid")
        return {ctx.text(QStringLiteral("Paid"), QStringLiteral("مدفوعة")), C::paid};
    if (status == u"overdue")
        return {ctx.text(QStringLiteral("Overdue"), QStringLiteral("متأخرة")), C::overdue};
    if (status == u"cancelled")
        return {ctx.text(QStringLiteral("Cancelled"), QStringLiteral("ملغاة")), C::other};
    return {status, C::other};
}

QString plainAmount(double value, int scale)
{
    try {
        return Money::fromDouble(value, scale).toString();
    } catch (const MoneyRangeError &) {
        // Not a number, or beyond what money holds: shown as it stands rather than not at all.
        return QString::number(value, 'f', scale);
    }
}

// Unlike plainAmount(), this goes through the shared formatter in both branches; a value that
// Money refuses takes the formatter's overload for doubles.
QString invoiceAmountText(double value)
{
    try {
        return Formatters::amount(Money::fromDouble(value, Formatters::amountDecimals()));
    } catch (const MoneyRangeError &) {
        return Formatters::amount(value);
    }
}

// The card paints exactly these three in this order. What remains is worked out as Money at the
// display scale, not by subtracting the doubles, and is coloured as owed only when positive; zero
// or less is muted.
std::array<InvoiceMoneyFigure, 3> purchaseInvoiceFigures(const PurchaseInvoice &invoice, const QWidget *context)
{
    const ResponsiveContext ctx(context);
    const KitColors kit = kit::colors(context);
    const int scale = Formatters::amountDecimals();
    const Money remaining = purchaseLeftToPay(invoice.total, invoice.paidAmount, scale);
    return {{{ctx.text(QStringLiteral("Total"), QStringLiteral("الإجمالي")), plainAmount(invoice.total, scale), kit.primary},
             {ctx.text(QStringLiteral("Paid"), QStringLiteral("المدفوع")), plainAmount(invoice.paidAmount, scale), PurchaseInvoiceColors::success},
             {ctx.text(QStringLiteral("Remaining"), QStringLiteral("المتبقي")), remaining.toString(),
              remaining.isPositive() ? PurchaseInvoiceColors::owed : kit.muted}}};
}

// Shows a dash when there is no supplier, dots while the contact is read, then its name, or the
// given replacement text when no contact is found.
InvoiceSupplierNameLabel::InvoiceSupplierNameLabel(std::optional<QString> supplierId, QWidget *parent, QString missing)
    : QWidget(parent), _missing(std::move(missing))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    const ResponsiveContext ctx(parent ? parent : this);
    _text = new VText(QString(), ctx.theme()->textTheme.bodySmall.withColor(ctx.theme()->kit.muted), this);
    _text->setObjectName(QStringLiteral("invoiceSupplier"));
    _text->setMaxLines(1);
    _text->setElide(true);
    row->addWidget(_text);
    if (!supplierId || supplierId->isEmpty()) {
        _text->setText(QStringLiteral("—"));
        return;
    }
    // Set before _load(), which runs at once up to its first suspension: a read that finished
    // straight away would otherwise have its name overwritten by the dots.
    _text->setText(QStringLiteral("..."));
    _load(*supplierId);
}

QString InvoiceSupplierNameLabel::text() const
{
    return _text->text();
}

// The id is taken by value because the coroutine outlives the call, and a reference to the
// caller's string could dangle. The label may be deleted during the wait, so after it members are
// reached only through the guarded pointer.
QCoro::Task<void> InvoiceSupplierNameLabel::_load(QString id)
{
    QPointer<InvoiceSupplierNameLabel> self(this);
    ProviderScope *scope = ProviderScope::of(this);
    std::shared_ptr<ContactRepository> contacts = scope ? scope->read(contactRepositoryProvider) : nullptr;
    // With no scope or repository the dots stay.
    if (!contacts)
        co_return;
    auto reading = readSupplierContact(std::move(contacts), std::move(id), QStringLiteral("PurchaseInvoiceListScreen"));
    const std::optional<Contact> contact = co_await reading;
    if (self)
        self->_text->setText(contact ? contact->name : self->_missing);
}

namespace {

// Counts the supplier reads that cards have started, over all cards of the process;
// InvoiceSupplierNameLabel does not add to it.
std::atomic<qint64> g_supplierReads{0};

// sizeHint() adds up these heights and paintEvent() steps down by them, so both must change
// together.
constexpr int kPad = 16;
constexpr int kTile = 36;
constexpr int kRowGap = 8;
constexpr int kChipHeight = 44;
constexpr int kSecondRow = 18;

// Draws a pill of `text` ending at `end` (the right edge in English, the left in Arabic); yields
// the edge past it.
qreal paintPill(QPainter &p, const QString &text, const QColor &color, bool solid, qreal end, qreal top, bool rtl)
{
    const TextStyle style = kit::textStyle(AppTypeSize::caption, 700, 1.3, solid ? PurchaseInvoiceColors::onSolid : color);
    const QFont font = kit::fontOf(style);
    const QFontMetricsF metrics(font);
    // A solid pill needs 12 for the arrow and 4 for the gap after it. With 8 of padding on each
    // side, a text 40 wide gives a pill of 56, or 72 when solid.
    const qreal icon = solid ? 12 + 4 : 0;
    const qreal w = metrics.horizontalAdvance(text) + 16 + icon;
    const qreal h = 20;
    const QRectF box = rtl ? QRectF(end, top, w, h) : QRectF(end - w, top, w, h);
    p.setPen(Qt::NoPen);
    p.setBrush(solid ? color : tinted(color, 0.12));
    p.drawRoundedRect(box, AppCorner::chip, AppCorner::chip);
    QRectF content = box.adjusted(8, 0, -8, 0);
    if (solid) {
        const QRectF glyph = rtl ? QRectF(content.right() - 12, box.center().y() - 6, 12, 12) : QRectF(content.left(), box.center().y() - 6, 12, 12);
        MaterialIcon::paint(p, glyph, MaterialIcon::arrowBack, PurchaseInvoiceColors::onSolid);
        // The arrow's room is taken off the reading start, so the text is centred in what is left
        // and not under the arrow.
        content = rtl ? content.adjusted(0, 0, -icon, 0) : content.adjusted(icon, 0, 0, 0);
    }
    p.setFont(font);
    p.setPen(style.color);
    p.drawText(content, Qt::AlignCenter, text);
    // The 6 is the gap to the next piece: in English a pill 56 wide ending at 304 starts at 248
    // and yields 238 + 4 = 242.
    return rtl ? box.right() + 6 : box.left() - 6;
}

} // namespace

// The card keeps its own copy of the invoice and passes that to onTap, so the caller's object need
// not live on. The handler is set in the body because it captures this; an empty onTap makes a tap
// do nothing.
PurchaseInvoiceCard::PurchaseInvoiceCard(PurchaseInvoice invoice, std::function<void(const PurchaseInvoice &)> onTap, QWidget *parent)
    : VTapArea({}, parent), _invoice(std::move(invoice))
{
    setObjectName(QStringLiteral("purchaseInvoiceCard"));
    setOnTap([this, onTap = std::move(onTap)] {
        if (onTap)
            onTap(_invoice);
    });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Language and theme are looked up through the parent when there is one. The resulting texts
    // are stored, and painting only draws them.
    const QWidget *context = parent ? parent : this;
    const InvoiceStatusLook look = purchaseInvoiceListStatus(_invoice.status, context);
    _status = look.label;
    _statusColor = look.color;
    const ResponsiveContext ctx(context);
    // Any value other than "none" and "full" counts as a partial return.
    if (_invoice.returnStatus != u"none")
        _returnBadge = _invoice.returnStatus == u"full" ? ctx.text(QStringLiteral("Fully returned"), QStringLiteral("مرتجع"))
                                                        : ctx.text(QStringLiteral("Partially returned"), QStringLiteral("مرتجع جزئي"));
    // Local time comes first, so the day shown is the user's: 01:00 UTC is still the previous day
    // at UTC-5.
    _date = _invoice.invoiceDate.toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
    _figures = purchaseInvoiceFigures(_invoice, context);
    if (!_invoice.supplierId || _invoice.supplierId->isEmpty()) {
        _supplier = QStringLiteral("—");
    } else {
        _supplier = QStringLiteral("...");
        _loadSupplier(*_invoice.supplierId);
    }
}

qint64 PurchaseInvoiceCard::supplierReads()
{
    return g_supplierReads.load();
}

// Counts the read even when no repository is found; a null one is passed on to the reader. Where
// the label has a replacement text, the card keeps its dots when no contact comes back.
QCoro::Task<void> PurchaseInvoiceCard::_loadSupplier(QString id)
{
    ++g_supplierReads;
    QPointer<PurchaseInvoiceCard> self(this);
    ProviderScope *scope = ProviderScope::of(parentWidget() ? static_cast<QObject *>(parentWidget()) : this);
    std::shared_ptr<ContactRepository> contacts = scope ? scope->read(contactRepositoryProvider) : nullptr;
    auto reading = readSupplierContact(std::move(contacts), std::move(id), QStringLiteral("PurchaseInvoiceListScreen"));
    const std::optional<Contact> contact = co_await reading;
    // The card may have been deleted while the read was under way, so the guarded pointer is
    // tested before anything is touched. Only painted text changes, hence update() and no new
    // layout.
    if (self && contact) {
        self->_supplier = contact->name;
        self->update();
    }
}

// The height is 16 + 36 + 8 + 18 + 8 + 44 + 16 = 146, whatever the content: long texts are elided,
// never wrapped. The vertical policy is Fixed, so the rows painted below fit exactly.
QSize PurchaseInvoiceCard::sizeHint() const
{
    return {320, kPad + kTile + kRowGap + kSecondRow + kRowGap + kChipHeight + kPad};
}

QSize PurchaseInvoiceCard::minimumSizeHint() const
{
    return {200, sizeHint().height()};
}

// In the first two rows the pieces of set width are placed first, and the invoice number and
// supplier name are cut to the room left between them.
void PurchaseInvoiceCard::paintEvent(QPaintEvent *)
{
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const KitColors &kit = theme->kit;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixel puts the middle of the 1 px pen between pixel edges, so the outline is crisp
    // and not clipped: on a card 320 wide it runs from 0.5 to 319.5 and covers 0 to 320.
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(kit.border, 1));
    p.setBrush(kit.card);
    p.drawRoundedRect(outer, AppCorner::card, AppCorner::card);

    const QRectF inner = QRectF(rect()).adjusted(kPad, kPad, -kPad, -kPad);
    // Head row: the tile at the start, the pills at the end, the number between.
    const QRectF tile = rtl ? QRectF(inner.right() - kTile, inner.top(), kTile, kTile) : QRectF(inner.left(), inner.top(), kTile, kTile);
    MaterialIcon::paint(p, kit::fillIconTile(p, tile, AppCorner::chip, kit.primaryTint, kTile - 18), MaterialIcon::receiptLong, kit.primary);
    // Pills are 20 high, so in the 36 high row they start 8 below its top.
    const qreal pillTop = inner.top() + (kTile - 20) / 2.0;
    // The edge moves inwards from the end side with each pill. The return badge is drawn first and
    // so sits outermost; without one the status takes its place.
    qreal edge = rtl ? inner.left() : inner.right();
    if (!_returnBadge.isEmpty())
        edge = paintPill(p, _returnBadge, _invoice.returnStatus == u"full" ? PurchaseInvoiceColors::fullyReturned : PurchaseInvoiceColors::partlyReturned,
                         true, edge, pillTop, rtl);
    edge = paintPill(p, _status, _statusColor, false, edge, pillTop, rtl);
    const TextStyle numberStyle = theme->textTheme.bodyLarge.withWeight(700).withColor(kit.text);
    const QFont numberFont = kit::fontOf(numberStyle);
    p.setFont(numberFont);
    p.setPen(kit.text);
    // The edge already includes the pill's gap of 6. On an English card 320 wide the tile ends at
    // 52; with the edge at 242 the number gets 62 to 242, that is 180.
    const QRectF numberBox = rtl ? QRectF(edge, inner.top(), tile.left() - 10 - edge, kTile) : QRectF(tile.right() + 10, inner.top(), edge - tile.right() - 10, kTile);
    // Wide pills on a narrow card can make the box width negative, so it is held at zero for the
    // elision.
    const QString number = QFontMetricsF(numberFont).elidedText(_invoice.invoiceNumber, Qt::ElideRight, std::max<qreal>(0, numberBox.width()));
    // A number reads left to right in either language; AlignAbsolute keeps the painter from
    // mirroring the side it is drawn on.
    p.setLayoutDirection(Qt::LeftToRight);
    p.drawText(numberBox, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft), number);

    // Second row: the supplier at the start, the date at the end.
    const qreal second = inner.top() + kTile + kRowGap;
    const TextStyle small = theme->textTheme.bodySmall.withColor(kit.muted);
    const QFont smallFont = kit::fontOf(small);
    const QFontMetricsF smallMetrics(smallFont);
    p.setFont(smallFont);
    // The date is measured and never cut; the supplier's name gives way instead.
    const qreal dateWidth = smallMetrics.horizontalAdvance(_date);
    const QRectF dateBox = rtl ? QRectF(inner.left(), second, dateWidth, kSecondRow) : QRectF(inner.right() - dateWidth, second, dateWidth, kSecondRow);
    // The icon is 14 wide with 4 between it and the date, hence the 18 in the left to right form.
    const QRectF calendar = rtl ? QRectF(dateBox.right() + 4, second + 2, 14, 14) : QRectF(dateBox.left() - 18, second + 2, 14, 14);
    MaterialIcon::paint(p, calendar, MaterialIcon::calendarToday, kit.muted);
    p.setPen(kit.muted);
    p.drawText(dateBox, Qt::AlignVCenter | Qt::AlignAbsolute | Qt::AlignLeft, _date);
    // Back to the card's direction, so the name and the figures' labels are laid out as text of
    // the card's language. The sides are still chosen by hand through AlignAbsolute.
    p.setLayoutDirection(layoutDirection());
    const QRectF person = rtl ? QRectF(inner.right() - 14, second + 2, 14, 14) : QRectF(inner.left(), second + 2, 14, 14);
    MaterialIcon::paint(p, person, MaterialIcon::person, kit.muted);
    // Leaves 4 after the person icon and 12 before the calendar. On an English card 320 wide with
    // a date 70 wide, the calendar starts at 216 and the name gets 34 to 204.
    const QRectF nameBox = rtl ? QRectF(calendar.right() + 12, second, person.left() - 4 - calendar.right() - 12, kSecondRow)
                               : QRectF(person.right() + 4, second, calendar.left() - 12 - person.right() - 4, kSecondRow);
    p.setPen(kit.muted);
    p.drawText(nameBox, Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft),
               smallMetrics.elidedText(_supplier, Qt::ElideRight, std::max<qreal>(0, nameBox.width())));

    // Third row: three figures of equal width, the total first in the reading order.
    const qreal third = second + kSecondRow + kRowGap;
    const qreal gap = 6;
    // A card 320 wide has 288 inside its padding; less two gaps of 6 that leaves 92 for each
    // figure.
    const qreal chipWidth = (inner.width() - 2 * gap) / 3;
    const QFont captionFont = kit::fontOf(kit::textStyle(AppTypeSize::caption, 500, 1.3, kit.muted));
    const QFont amountFont = kit::fontOf(kit::textStyle(AppTypeSize::small, 700, 1.3, kit.text, 0, true));
    for (int i = 0; i < 3; ++i) {
        // In English the three start at 16, 114 and 212; in Arabic the same places are filled from
        // the right, so the total stands at 212.
        const qreal x = rtl ? inner.right() - (i + 1) * chipWidth - i * gap : inner.left() + i * (chipWidth + gap);
        const QRectF chip(x, third, chipWidth, kChipHeight);
        const InvoiceMoneyFigure &f = _figures[i];
        p.setPen(Qt::NoPen);
        p.setBrush(tinted(f.color, 0.1));
        p.drawRoundedRect(chip, AppCorner::chip, AppCorner::chip);
        p.setPen(f.color);
        p.setFont(captionFont);
        // The label takes 4 to 20 and the amount 22 to 40 of the 44 high chip.
        p.drawText(QRectF(chip.left(), chip.top() + 4, chip.width(), 16), Qt::AlignCenter, f.label);
        p.setFont(amountFont);
        p.drawText(QRectF(chip.left(), chip.top() + 22, chip.width(), 18), Qt::AlignCenter, f.amountText);
    }
}

// The callback is kept here because both _released() and the context menu run it; when it is
// empty, both leave it out.
InvoiceSwipeSurface::InvoiceSwipeSurface(QString key, PurchaseInvoiceCard *card, std::function<void()> onSwipe, QWidget *parent)
    : CardSwipeFrame(std::move(key), card, {.triggerShare = triggerShare, .watchChildren = true}, parent), _onSwipe(std::move(onSwipe))
{
    setObjectName(QStringLiteral("invoiceSwipe"));
}

QString InvoiceSwipeSurface::bandLabel() const
{
    return ResponsiveContext(this).text(QStringLiteral("Purchase Returns"), QStringLiteral("مرتجعات المشتريات"));
}

void InvoiceSwipeSurface::_released(bool far)
{
    // The card always comes back: the return opens over the list.
    _setPull(0);
    if (far && _onSwipe)
        _onSwipe();
}

bool InvoiceSwipeSurface::_contextMenu(QContextMenuEvent *event)
{
    // Shown with popup, not exec: no nested event loop.
    auto *menu = new QMenu(this);
    // popup() returns at once, so the menu cannot be a local object: it deletes itself on closing,
    // or goes with this surface, its parent.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *start = menu->addAction(bandLabel());
    connect(start, &QAction::triggered, this, whileAlive(this, [this] {
        if (_onSwipe)
            _onSwipe();
    }));
    menu->popup(event->globalPos());
    return true;
}

// Fills the whole surface, not just the uncovered strip: the card is a child widget and is painted
// over it. With no pull there is nothing to show.
void InvoiceSwipeSurface::paintEvent(QPaintEvent *)
{
    if (pull() <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath band;
    band.addRoundedRect(QRectF(rect()), AppCorner::card, AppCorner::card);
    painter.fillPath(band, PurchaseInvoiceColors::returnAction);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRect area = rect().adjusted(16, 0, -16, 0);
    const QFont font = kit::fontOf(kit::textStyle(AppTypeSize::small, 700, 1.3, PurchaseInvoiceColors::onSolid));
    painter.setFont(font);
    painter.setPen(PurchaseInvoiceColors::onSolid);
    const QString label = bandLabel();
    // The label is measured because it is placed outwards from the icon. With a width of 320 in
    // English the area's right is 303, the icon starts at 283, and a label 100 wide starts at 283
    // - 6 - 100 = 177.
    const int textWidth = QFontMetrics(font).horizontalAdvance(label);
    const int iconSize = 20;
    // At the end side, where the card uncovers the band.
    const int iconX = rtl ? area.left() : area.right() - iconSize;
    MaterialIcon::paint(painter, QRectF(iconX, (height() - iconSize) / 2.0, iconSize, iconSize), MaterialIcon::arrowBack,
                        PurchaseInvoiceColors::onSolid);
    const int textX = rtl ? iconX + iconSize + 6 : iconX - 6 - textWidth;
    painter.drawText(QRect(textX, 0, textWidth, height()), Qt::AlignVCenter, label);
}

} // namespace velmora
