/*
 * Shows one contact as a card with avatar, name, phone, type badges and balance, and turns taps,
 * swipes and the context menu into opening or deleting it. The stored balance is shown at once and
 * replaced when the watched computation delivers. A swipe slides the inner card aside and uncovers
 * the delete background that paintEvent draws on the outer widget. Both the swipe and the menu end
 * in swipeToDelete, which lets one deletion run at a time and leaves removing the card to the
 * list.
 */
#include "features/contacts/ui/widgets/contact_card.h"

#include "core/platform/provider_scope.h"
#include "core/theme/app_metrics.h"
#include "core/theme/contact_colors.h"
#include "core/utils/formatters.h"
#include "core/utils/while_alive.h"
#include "features/contacts/data/contact_view_values.h"
#include "features/contacts/providers/contact_statement_providers.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/elided_line.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_swipe_gesture.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"

#include <QContextMenuEvent>
#include <QCoroFuture>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

namespace {

// Wraps its children onto further lines when a row is full.
class ContactBadgeRow : public QWidget {
public:
    // The vertical policy is fixed because the height follows from the width through
    // heightForWidth; the row shouldn't take spare space.
    explicit ContactBadgeRow(QWidget *parent) : QWidget(parent) { setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed); }
    void add(QWidget *w)
    {
        w->setParent(this);
        _items << w;
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return _place(width, false); }
    // The row has no natural width, so the hint assumes 200 pixels and gives the height the badges
    // need at that width.
    QSize sizeHint() const override { return QSize(200, _place(200, false)); }

protected:
    void resizeEvent(QResizeEvent *) override { _place(width(), true); }

private:
    // Measuring and placing share this one walk, so the reported height matches the layout. Gaps
    // are 6 across and 4 down. At width 200, badges 70, 60 and 80 wide and 20 high start at x 0
    // and 76; the third would end at 222, so it wraps to y 24 and the height is 44.
    int _place(int width, bool apply) const
    {
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        int x = 0, y = 0, line = 0;
        for (QWidget *w : _items) {
            const QSize s = w->sizeHint();
            // The x > 0 test keeps an item wider than the row on its current line instead of
            // leaving an empty line above it.
            if (x > 0 && x + s.width() > width) {
                x = 0;
                y += line + 4;
                line = 0;
            }
            // Right to left, positions are mirrored: in a row 200 wide, a first badge of 70 sits
            // at x 130.
            if (apply)
                w->setGeometry(rtl ? width - x - s.width() : x, y, s.width(), s.height());
            x += s.width() + 6;
            line = std::max(line, s.height());
        }
        return _items.isEmpty() ? 0 : y + line;
    }
    QList<QWidget *> _items;
};

} // namespace

ContactAvatar::ContactAvatar(QString letter, int radius, QColor fill, QColor ink, QWidget *parent)
    : QWidget(parent), _letter(std::move(letter)), _radius(radius), _fill(fill), _ink(ink)
{
    setObjectName(QStringLiteral("contactAvatar"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ContactAvatar::sizeHint() const
{
    return QSize(_radius * 2, _radius * 2);
}

// Gives "A" for "ahmad" and "?" for an empty name. Arabic letters have no upper case and come back
// unchanged.
QString ContactAvatar::letterOf(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("?");
    // A letter outside the basic plane is two code units; keep it whole.
    const int length = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(length).toUpper();
}

void ContactAvatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_fill);
    p.drawEllipse(QRectF(rect()));
    // The font is looked up at each paint and follows the theme, whereas the fill and ink were
    // fixed when the avatar was made.
    TextStyle style = ResponsiveContext(this).theme()->textTheme.titleMedium.withWeight(700);
    p.setFont(kit::fontOf(style));
    p.setPen(_ink);
    p.drawText(rect(), Qt::AlignCenter, _letter);
}

// One colour does both jobs: at 12% as the fill and in full as the text. The theme is read through
// the parent because this widget isn't constructed yet while its base is being set up.
ContactTypeBadge::ContactTypeBadge(QString label, QColor color, QWidget *parent)
    : LabelPill(std::move(label),
                {.fill = kit::withOpacity(color, 0.12),
                 .text = ResponsiveContext(parent).theme()->textTheme.labelSmall.withWeight(600).withColor(color),
                 .radius = AppCorner::tag, .paddingH = 7, .paddingV = 2, .fontHeight = true, .textOverPadding = true},
                parent)
{
    setObjectName(QStringLiteral("contactTypeBadge"));
}

// The flags are independent, so a contact can get several badges, in the order customer, supplier,
// employee, or none at all.
QList<ContactTypeBadge *> contactTypeBadges(const Contact &contact, bool arabic, QWidget *parent)
{
    QList<ContactTypeBadge *> badges;
    if (contact.isCustomer)
        badges << new ContactTypeBadge(arabic ? QStringLiteral("عميل") : QStringLiteral("Customer"), ContactColors::customer, parent);
    if (contact.isSupplier)
        badges << new ContactTypeBadge(arabic ? QStringLiteral("مورد") : QStringLiteral("Supplier"), ContactColors::supplier, parent);
    if (contact.isEmployee)
        badges << new ContactTypeBadge(arabic ? QStringLiteral("موظف") : QStringLiteral("Employee"), ContactColors::employee, parent);
    return badges;
}

// Labels and colours are read from the language and theme once, here, which is why the list
// refreshes its grid after a language change.
ContactCard::ContactCard(Contact contact, std::function<void()> onOpen, std::function<QCoro::Task<void>()> onDelete, QWidget *parent)
    : QWidget(parent), _contact(std::move(contact)), _onOpen(std::move(onOpen)), _onDelete(std::move(onDelete))
{
    setObjectName(QStringLiteral("contactCard:") + _contact.id);
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const bool arabic = !ctx.l10n()->isEnglish();

    auto *body = new QWidget;
    auto *row = rowIn(body, {}, 12);
    row->addWidget(new ContactAvatar(ContactAvatar::letterOf(_contact.name), 24, theme->colorScheme.primaryContainer,
                                     theme->colorScheme.onPrimaryContainer, body),
                   0, Qt::AlignTop);
    auto *column = columnIn(nullptr, {}, 3);
    auto *name = elidedLine(new VText(_contact.name, theme->textTheme.titleSmall.withWeight(600).withColor(theme->kit.text), body));
    name->setObjectName(QStringLiteral("contactCardName"));
    column->addWidget(name);
    // The phone can be absent or present but empty; either way no line is added, so no gap is left
    // under the name.
    if (_contact.phone && !_contact.phone->isEmpty()) {
        auto *phone = elidedLine(new VText(*_contact.phone, theme->textTheme.bodySmall.withColor(theme->kit.muted), body));
        phone->setObjectName(QStringLiteral("contactCardPhone"));
        column->addWidget(phone);
    }
    const auto badges = contactTypeBadges(_contact, arabic, body);
    if (!badges.isEmpty()) {
        auto *wrap = new ContactBadgeRow(body);
        for (ContactTypeBadge *b : badges) {
            _badges << b->label();
            wrap->add(b);
        }
        column->addWidget(wrap);
    }
    column->addStretch(1);
    row->addLayout(column, 1);
    _balance = new VText(QString(), theme->textTheme.titleSmall.withWeight(600), body);
    _balance->setObjectName(QStringLiteral("contactCardBalance"));
    _balance->setLayoutDirection(Qt::LeftToRight);
    row->addWidget(_balance, 0, Qt::AlignVCenter);

    _card = new VCard(body, {.padding = QMargins(14, 12, 14, 12)}, this);
    // Dragging feeds _setPull, letting go runs _release, and a tap opens the contact. The gesture
    // is off while a deletion runs, so the card can't be dragged in the meantime.
    new VSwipeGesture(_card, {.enabled = [this] { return !_deleting; },
                              .pulled = [this](qreal pull) { _setPull(pull); },
                              .released = [this] { _release(); },
                              .tapped = [this] { open(); }});
    _card->setCursor(Qt::PointingHandCursor);
    // Comes before the watch so that the card has a figure while the computation is still running.
    _showBalance();
    if (auto *scope = ProviderScope::of(this)) {
        // Watching holds the computation for as long as the card lives; the last card of the
        // contact to go disposes it.
        scope->watch(this, contactLocalBalanceProvider(_contact.id), whileAlive(this, [this](const QFuture<ContactBalanceSummary> &future) {
            _awaitBalance(future);
        }));
    }
}

QString ContactCard::avatarText() const
{
    return ContactAvatar::letterOf(_contact.name);
}

QStringList ContactCard::badgeTexts() const
{
    return _badges;
}

QString ContactCard::balanceText() const
{
    return Formatters::amount(shownBalance());
}

QColor ContactCard::balanceColor() const
{
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    // A remainder below the shop's smallest unit reads as 0 and is shown as nothing owed.
    const int sign = ContactBalanceView::balanceSign(shownBalance());
    if (sign == 0)
        return kit::withOpacity(theme->colorScheme.onSurface, 0.55);
    // A positive balance is owed to us by a customer but owed by us to a supplier. So +50 on a
    // supplier takes the error colour and -50 the owed-to-us one. A contact who is both is read as
    // a supplier.
    const bool owedToUs = (sign > 0) != _contact.isSupplier;
    return owedToUs ? ContactColors::owedToUs : theme->colorScheme.error;
}

void ContactCard::_showBalance()
{
    _balance->setText(balanceText());
    _balance->setTextStyle(_balance->textStyle().withColor(balanceColor()));
}

// The card may be destroyed during the wait, so self is tested before any member is touched. The
// future is taken by value to live as long as the coroutine.
QCoro::Task<void> ContactCard::_awaitBalance(QFuture<ContactBalanceSummary> future)
{
    QPointer<ContactCard> self(this);
    try {
        const ContactBalanceSummary summary = co_await future;
        if (!self)
            co_return;
        self->_computed = summary.balance;
        self->_showBalance();
    } catch (...) {
        // The stored balance stays.
    }
}

void ContactCard::open()
{
    if (_onOpen)
        _onOpen();
}

// Does nothing if a deletion is already running or no handler was given. The flag is cleared when
// the handler finishes, whatever the user answered, so a declined question leaves the card usable.
// The card may be gone by then, hence the guard.
QCoro::Task<void> ContactCard::swipeToDelete()
{
    if (_deleting || !_onDelete)
        co_return;
    QPointer<ContactCard> self(this);
    _deleting = true;
    auto deleting = _onDelete();
    co_await deleting;
    if (self) {
        self->_deleting = false;
        self->_setPull(0);
    }
}

// The inner card is placed by hand in _setPull and not by a layout, so its hint and height have to
// be passed on from here.
QSize ContactCard::sizeHint() const
{
    return _card->sizeHint();
}

int ContactCard::heightForWidth(int width) const
{
    return _card->hasHeightForWidth() ? _card->heightForWidth(width) : _card->sizeHint().height();
}

void ContactCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Applying the current pull again gives the inner card its new size and limits the pull to the
    // new width.
    _setPull(_pull);
}

// Pull is a distance from 0 to the card's width, whatever the reading direction. The card moves
// left, or right in a right-to-left layout: a pull of 90.4 puts it at x -90 or 90. The repaint is
// for the background it uncovers.
void ContactCard::_setPull(qreal pull)
{
    _pull = std::clamp<qreal>(pull, 0, width());
    const int shift = int(std::round(_pull));
    _card->setGeometry(QRect(QPoint(layoutDirection() == Qt::RightToLeft ? shift : -shift, 0), size()));
    update();
}

void ContactCard::_release()
{
    // Must be worked out before the pull is reset below, or the distance would be lost.
    // deleteShare is the part of the width that counts as a deletion.
    const bool far = _pull >= width() * deleteShare;
    // The card never leaves by the swipe itself: the live list drops it once it is deleted.
    _setPull(0);
    if (far)
        swipeToDelete();
}

void ContactCard::contextMenuEvent(QContextMenuEvent *event)
{
    const ResponsiveContext ctx(this);
    // Shown with popup, not exec: no nested event loop.
    auto *menu = new QMenu(this);
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *remove = menu->addAction(MaterialIcon::delete_.toIcon(ctx.theme()->colorScheme.error),
                                      ctx.text(QStringLiteral("Delete"), QStringLiteral("حذف")));
    remove->setEnabled(!_deleting);
    connect(remove, &QAction::triggered, this, whileAlive(this, [this] {
        swipeToDelete();
    }));
    menu->popup(event->globalPos());
}

void ContactCard::paintEvent(QPaintEvent *)
{
    // With the card at rest there is nothing uncovered to paint.
    if (_pull <= 0)
        return;
    const auto theme = ResponsiveContext(this).theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kit::withOpacity(theme->colorScheme.error, 0.12));
    p.drawRoundedRect(QRectF(rect()), AppCorner::card, AppCorner::card);
    const qreal icon = 24;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The icon sits 20 pixels from the edge that the moving card uncovers. At width 360 that is x
    // 316 left to right and x 20 right to left.
    const qreal x = rtl ? 20.0 : width() - 20.0 - icon;
    MaterialIcon::paint(p, QRectF(x, height() / 2.0 - icon / 2, icon, icon), MaterialIcon::delete_, theme->colorScheme.error);
}

} // namespace velmora
