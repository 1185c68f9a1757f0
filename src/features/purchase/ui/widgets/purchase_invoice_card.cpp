#include "features/purchase/ui/widgets/purchase_invoice_card.h"

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/theme/app_metrics.h"
#include "core/theme/purchase_invoice_colors.h"
#include "features/contacts/data/contact_repository.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_card.h"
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
#include <cmath>

namespace velmora {

namespace {

constexpr int kDragSlop = 8;

QColor tinted(QColor color, qreal alpha)
{
    color.setAlphaF(alpha);
    return color;
}

} // namespace

QWidget *invoiceDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QStringLiteral("invoiceDivider"));
    line->setFixedHeight(1);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(QStringLiteral("#invoiceDivider { background: %1; }").arg(kit::colors(parent).border.name(QColor::HexArgb)));
    return line;
}

void styleInvoiceBox(QWidget *frame)
{
    frame->setAttribute(Qt::WA_StyledBackground);
    frame->setStyleSheet(QString(QStringLiteral("#") + frame->objectName() + QStringLiteral(" { border: 1px solid %1; ") + cssRadius(AppCorner::field)
                                 + QStringLiteral(" }"))
                             .arg(kit::colors(frame).border.name(QColor::HexArgb)));
}

void leftToRightAtStart(VText *text)
{
    const bool rtl = ResponsiveContext(text->parentWidget() ? text->parentWidget() : text).isRtl();
    text->setLayoutDirection(Qt::LeftToRight);
    text->setAlignment((rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
}

QWidget *invoiceTonePill(const QString &text, const QColor &color, bool solid, QWidget *parent)
{
    auto *pill = new QFrame(parent);
    pill->setObjectName(QStringLiteral("invoicePill"));
    pill->setAttribute(Qt::WA_StyledBackground);
    const QColor fill = solid ? color : tinted(color, 0.12);
    const QColor ink = solid ? PurchaseInvoiceColors::onSolid : color;
    pill->setStyleSheet(QString(QStringLiteral("#invoicePill { background: %1; ") + cssRadius(AppCorner::chip) + QStringLiteral(" }"))
                            .arg(fill.name(QColor::HexArgb)));
    auto *row = new QHBoxLayout(pill);
    row->setContentsMargins(8, 3, 8, 3);
    row->setSpacing(4);
    if (solid)
        row->addWidget(new MaterialIconView(MaterialIcon::arrowBack, 12, ink, pill), 0, Qt::AlignVCenter);
    auto *label = new VText(text, kit::textStyle(AppTypeSize::caption, 700, 1.3, ink), pill);
    label->setObjectName(QStringLiteral("invoicePillText"));
    label->setMaxLines(1);
    row->addWidget(label, 0, Qt::AlignVCenter);
    pill->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return pill;
}

InvoiceStatusLook purchaseInvoiceListStatus(const QString &status, const QWidget *context)
{
    const ResponsiveContext ctx(context);
    namespace C = PurchaseInvoiceColors;
    if (status == u"draft")
        return {ctx.text(QStringLiteral("Draft"), QStringLiteral("مسودة")), C::draft};
    if (status == u"approved")
        return {ctx.text(QStringLiteral("Approved"), QStringLiteral("معتمد")), C::approvedOnList};
    if (status == u"partial_paid")
        return {QStringLiteral("مدفوعة جزئياً"), C::partlyPaid};
    if (status == u"paid")
        return {QStringLiteral("مدفوعة"), C::paid};
    if (status == u"overdue")
        return {QStringLiteral("متأخرة"), C::overdue};
    if (status == u"cancelled")
        return {QStringLiteral("ملغاة"), C::other};
    return {status, C::other};
}

double purchaseInvoiceCardRemaining(double total, double paid)
{
    const double rest = total - paid;
    return rest < 0 ? 0.0 : rest;
}

QString plainAmount(double value)
{
    // No "-0.00" for a tiny negative left over by a subtraction.
    const double rounded = std::round(value * 100.0) / 100.0;
    return QString::number(rounded == 0.0 ? 0.0 : rounded, 'f', 2);
}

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
    _text->setText(QStringLiteral("..."));
    _load(*supplierId);
}

QString InvoiceSupplierNameLabel::text() const
{
    return _text->text();
}

QCoro::Task<void> InvoiceSupplierNameLabel::_load(QString id)
{
    QPointer<InvoiceSupplierNameLabel> self(this);
    ProviderScope *scope = ProviderScope::of(this);
    std::shared_ptr<ContactRepository> contacts = scope ? scope->read(contactRepositoryProvider) : nullptr;
    if (!contacts)
        co_return;
    std::optional<Contact> contact;
    try {
        auto reading = contacts->getById(id);
        contact = co_await reading;
    } catch (...) {
        debugLog(QStringLiteral("PurchaseInvoiceListScreen"), exceptionText(std::current_exception()));
    }
    if (self)
        self->_text->setText(contact ? contact->name : self->_missing);
}

InvoiceMoneyChip::InvoiceMoneyChip(const QString &label, double amount, const QColor &color, QWidget *parent)
    : QWidget(parent), _label(label), _amount(plainAmount(amount)), _color(color)
{
    setObjectName(QStringLiteral("invoiceMoneyChip"));
    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("invoiceMoneyFrame"));
    frame->setAttribute(Qt::WA_StyledBackground);
    frame->setStyleSheet(QString(QStringLiteral("#invoiceMoneyFrame { background: %1; ") + cssRadius(AppCorner::chip) + QStringLiteral(" }"))
                             .arg(tinted(color, 0.1).name(QColor::HexArgb)));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(8, 6, 8, 6);
    column->setSpacing(2);
    auto *caption = new VText(label, kit::textStyle(AppTypeSize::caption, 500, 1.3, color), frame);
    caption->setAlignment(Qt::AlignHCenter);
    column->addWidget(caption);
    auto *figure = new VText(_amount, kit::textStyle(AppTypeSize::small, 700, 1.3, color, 0, true), frame);
    figure->setObjectName(QStringLiteral("invoiceMoneyAmount"));
    figure->setAlignment(Qt::AlignHCenter);
    figure->setLayoutDirection(Qt::LeftToRight);
    column->addWidget(figure);
}

PurchaseInvoiceCard::PurchaseInvoiceCard(PurchaseInvoice invoice, std::function<void(const PurchaseInvoice &)> onTap, QWidget *parent)
    : QWidget(parent), _invoice(std::move(invoice)), _onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("purchaseInvoiceCard"));
    setCursor(Qt::PointingHandCursor);
    const ResponsiveContext ctx(parent ? parent : this);
    const auto theme = ctx.theme();
    const KitColors &kit = theme->kit;

    auto *body = new QWidget(this);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(new VIconTile(MaterialIcon::receiptLong, {.size = 36, .tone = VIconTileTone::accentSoft}, body));
    auto *number = new VText(_invoice.invoiceNumber, theme->textTheme.bodyLarge.withWeight(700).withColor(kit.text), body);
    number->setObjectName(QStringLiteral("invoiceNumber"));
    number->setMaxLines(1);
    number->setElide(true);
    leftToRightAtStart(number);
    head->addWidget(number, 1);
    const InvoiceStatusLook look = purchaseInvoiceListStatus(_invoice.status, this);
    _status = look.label;
    _statusColor = look.color;
    head->addWidget(invoiceTonePill(_status, _statusColor, false, body));
    if (_invoice.returnStatus != u"none") {
        const bool full = _invoice.returnStatus == u"full";
        _returnBadge = full ? QStringLiteral("مرتجع") : QStringLiteral("مرتجع جزئي");
        head->addWidget(invoiceTonePill(_returnBadge, full ? PurchaseInvoiceColors::fullyReturned : PurchaseInvoiceColors::partlyReturned,
                                        true, body));
    }
    column->addLayout(head);

    auto *second = new QHBoxLayout;
    second->setSpacing(4);
    second->addWidget(new MaterialIconView(MaterialIcon::person, 14, kit.muted, body));
    _supplier = new InvoiceSupplierNameLabel(_invoice.supplierId, body);
    second->addWidget(_supplier, 1);
    second->addWidget(new MaterialIconView(MaterialIcon::calendarToday, 14, kit.muted, body));
    _date = _invoice.invoiceDate.toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
    auto *date = new VText(_date, theme->textTheme.bodySmall.withColor(kit.muted), body);
    date->setLayoutDirection(Qt::LeftToRight);
    second->addWidget(date);
    column->addLayout(second);

    auto *money = new QHBoxLayout;
    money->setSpacing(6);
    const double remaining = purchaseInvoiceCardRemaining(_invoice.total, _invoice.paidAmount);
    _total = new InvoiceMoneyChip(QStringLiteral("الإجمالي"), _invoice.total, kit.primary, body);
    _paid = new InvoiceMoneyChip(QStringLiteral("المدفوع"), _invoice.paidAmount, PurchaseInvoiceColors::success, body);
    _remaining = new InvoiceMoneyChip(QStringLiteral("المتبقي"), remaining, remaining > 0 ? PurchaseInvoiceColors::owed : kit.muted, body);
    money->addWidget(_total, 1);
    money->addWidget(_paid, 1);
    money->addWidget(_remaining, 1);
    column->addLayout(money);

    auto *card = new VCard(body, {}, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
}

void PurchaseInvoiceCard::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
        _onTap(_invoice);
}

InvoiceSwipeSurface::InvoiceSwipeSurface(QString key, PurchaseInvoiceCard *card, std::function<void()> onSwipe, QWidget *parent)
    : QWidget(parent), _key(std::move(key)), _card(card), _onSwipe(std::move(onSwipe))
{
    setObjectName(QStringLiteral("invoiceSwipe"));
    card->setParent(this);
    card->installEventFilter(this);
    for (QWidget *child : card->findChildren<QWidget *>())
        child->installEventFilter(this);
}

QString InvoiceSwipeSurface::bandLabel() const
{
    return ResponsiveContext(this).text(QStringLiteral("Purchase Returns"), QStringLiteral("مرتجعات المشتريات"));
}

QSize InvoiceSwipeSurface::sizeHint() const
{
    return _card ? _card->sizeHint() : QSize();
}

int InvoiceSwipeSurface::heightForWidth(int width) const
{
    if (!_card)
        return 0;
    return _card->hasHeightForWidth() ? _card->heightForWidth(width) : _card->sizeHint().height();
}

void InvoiceSwipeSurface::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _setPull(_pull);
}

void InvoiceSwipeSurface::_setPull(qreal pull)
{
    _pull = std::max<qreal>(0, pull);
    if (_card) {
        const int shift = int(_pull) * (layoutDirection() == Qt::RightToLeft ? 1 : -1);
        _card->setGeometry(shift, 0, width(), height());
    }
    update();
}

bool InvoiceSwipeSurface::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() == Qt::LeftButton) {
            _pressed = true;
            _dragging = false;
            _pressAt = e->globalPosition().toPoint();
        }
        break;
    }
    case QEvent::MouseMove: {
        if (!_pressed)
            break;
        auto *e = static_cast<QMouseEvent *>(event);
        const int dx = e->globalPosition().toPoint().x() - _pressAt.x();
        // Towards the reading start: left in English, right in Arabic.
        const int towardsStart = layoutDirection() == Qt::RightToLeft ? dx : -dx;
        if (!_dragging && towardsStart > kDragSlop)
            _dragging = true;
        if (_dragging) {
            _setPull(std::min<qreal>(towardsStart, width()));
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        if (!_pressed)
            break;
        _pressed = false;
        if (!_dragging)
            break;
        _dragging = false;
        const bool far = _pull >= width() * triggerShare;
        _setPull(0);
        if (far && _onSwipe)
            _onSwipe();
        return true; // a drag is no tap
    }
    case QEvent::ContextMenu: {
        auto *e = static_cast<QContextMenuEvent *>(event);
        QMenu menu(this);
        QAction *start = menu.addAction(bandLabel());
        QPointer<InvoiceSwipeSurface> self(this);
        connect(start, &QAction::triggered, this, [self] {
            if (self && self->_onSwipe)
                self->_onSwipe();
        });
        menu.exec(e->globalPos());
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void InvoiceSwipeSurface::paintEvent(QPaintEvent *)
{
    if (_pull <= 0)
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
