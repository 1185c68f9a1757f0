/*
 * Lets the cashier pick one of three ways to pay, drawn as equal cards side by side. The choice
 * itself lives in selectedPaymentProvider, not in the widget: a tap goes through choose(), which
 * sets the provider, and the watch on that provider calls _refresh() to restyle the cards. The
 * cash account's code arrives later from a coroutine, which stores it and refreshes again. Without
 * a ProviderScope the widget still builds and shows cash as chosen, but taps change nothing.
 */
#include "features/pos/ui/widgets/payment_method_selector.h"
#include "core/theme/app_metrics.h"

#include "core/platform/provider_scope.h"
#include "core/utils/while_alive.h"
#include "features/pos/ui/widgets/tappable.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_text.h"

#include <QCoroFuture>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

namespace {

// Serves both as the room kept free at the top of the column and as the size of the painted icon,
// so the labels stay clear of the icon when it changes.
constexpr qreal paymentIconSize = 22;

// One way to pay: its icon, its name and, for cash, the cash account's code; the chosen card is
// tinted and outlined in the accent.
class PaymentCard : public Tappable<QWidget> {
public:
    PaymentCard(MaterialIcon icon, std::function<void()> onTap, QWidget *parent)
        : Tappable<QWidget>(std::move(onTap), parent), _icon(icon)
    {
        setObjectName(QStringLiteral("paymentCard"));
        auto *column = columnIn(this, QMargins(6, 8, 6, 8), 2);
        // The icon is painted in this room.
        column->addSpacing(int(paymentIconSize));
        const TextTheme &texts = ResponsiveContext(this).theme()->textTheme;
        _label = new VText(QString(), texts.bodyMedium, this);
        _label->setMaxLines(1);
        _label->setAlignment(Qt::AlignCenter);
        column->addWidget(_label);
        _subtitle = new VText(QString(), texts.bodySmall, this);
        _subtitle->setMaxLines(1);
        _subtitle->setAlignment(Qt::AlignCenter);
        _subtitle->hide();
        column->addWidget(_subtitle);
    }
    // Restyles the card from scratch on every call, so it can be repeated with the same values. An
    // empty subtitle is hidden rather than left blank, because the layout gives hidden widgets no
    // room.
    void present(const QString &label, const QString &subtitle, bool selected)
    {
        const ResponsiveContext ctx(this);
        const KitColors &kit = ctx.theme()->kit;
        const TextTheme &texts = ctx.theme()->textTheme;
        _label->setText(label);
        _label->setTextStyle(texts.bodyMedium.withWeight(selected ? 600 : 400).withColor(selected ? kit.primary : kit.text));
        _subtitle->setText(subtitle);
        _subtitle->setTextStyle(texts.bodySmall.withColor(kit.muted));
        _subtitle->setVisible(!subtitle.isEmpty());
        _selected = selected;
        // The outline, tint and icon colour are painted from _selected, so the card needs its own
        // repaint besides the label changes.
        update();
    }
    bool selected() const { return _selected; }
    QString label() const { return _label->text(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const KitColors &kit = ResponsiveContext(this).theme()->kit;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The box is inset by half the pen width, since a pen is centred on its path: a 2 px
        // outline moves in by 1 and a 1 px outline by 0.5, which keeps the whole stroke inside the
        // widget.
        const qreal border = _selected ? 2 : 1;
        const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
        p.setPen(QPen(_selected ? kit.primary : kit.border, border));
        p.setBrush(_selected ? kit.primaryTint : kit.card);
        p.drawRoundedRect(box, AppCorner::card, AppCorner::card);
        const int top = layout() ? layout()->contentsMargins().top() : 8;
        // Centred across the card and placed at the layout's top margin, where the column's
        // spacing begins. In a card 100 wide the icon starts at (100 - 22) / 2 = 39.
        MaterialIcon::paint(p, QRectF((width() - paymentIconSize) / 2, top, paymentIconSize, paymentIconSize), _icon,
                            _selected ? kit.primary : kit.muted);
    }

private:
    MaterialIcon _icon;
    VText *_label;
    VText *_subtitle;
    bool _selected = false;
};

} // namespace

PaymentMethodSelector::PaymentMethodSelector(QWidget *parent) : QWidget(parent), _scope(ProviderScope::of(parent ? parent : this))
{
    setObjectName(QStringLiteral("paymentMethodSelector"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    const ResponsiveContext ctx(this);
    column->addWidget(new VText(ctx.text(QStringLiteral("Payment Method"), QStringLiteral("طريقة الدفع")),
                                ctx.theme()->textTheme.bodyMedium.withWeight(600).withColor(ctx.theme()->kit.text), this));
    auto *row = rowIn(nullptr, {}, 8);
    const struct {
        MaterialIcon icon;
        PaymentMethod method;
    } cards[] = {{MaterialIcon::payments, PaymentMethod::cash}, {MaterialIcon::creditCard, PaymentMethod::card},
                 {MaterialIcon::accountBalance, PaymentMethod::bankTransfer}};
    for (const auto &c : cards) {
        // The handler captures this value, because the local card table is gone by the time a tap
        // comes.
        const PaymentMethod method = c.method;
        auto *card = new PaymentCard(c.icon, whileAlive(this, [this, method] { choose(method); }), this);
        // The order of _cards must match the label and method arrays in _refresh(), which pairs
        // them by index.
        _cards << card;
        row->addWidget(card, 1);
    }
    column->addLayout(row);
    if (_scope)
        _scope->watch(this, selectedPaymentProvider, whileAlive(this, [this](const PaymentMethod &) { _refresh(); }));
    // Needs all three cards in place, as it indexes them without a check. It gives them their
    // first labels before the account lookup starts.
    _refresh();
    _loadCashAccount();
}

void PaymentMethodSelector::choose(PaymentMethod method)
{
    if (_scope)
        _scope->notifier(selectedPaymentProvider)->set(method);
}

QCoro::Task<void> PaymentMethodSelector::_loadCashAccount()
{
    // The widget may be destroyed while the lookup is suspended, so after co_await members are
    // reached only through this guarded pointer.
    QPointer<PaymentMethodSelector> self(this);
    if (!_scope)
        co_return;
    try {
        auto lookup = _scope->read(mainCashAccountProvider);
        const std::optional<Account> account = co_await lookup;
        if (self && account) {
            self->_cashCode = account->code;
            self->_refresh();
        }
    } catch (...) {
        // Two accounts marked "main_cash", or none readable: the card simply has no subtitle.
    }
}

void PaymentMethodSelector::_refresh()
{
    const ResponsiveContext ctx(this);
    const PaymentMethod chosen = _scope ? _scope->read(selectedPaymentProvider) : PaymentMethod::cash;
    const QString labels[] = {ctx.text(QStringLiteral("Cash"), QStringLiteral("نقدي")),
                              ctx.text(QStringLiteral("Card"), QStringLiteral("بطاقة")),
                              ctx.text(QStringLiteral("Bank Transfer"), QStringLiteral("تحويل بنكي"))};
    const PaymentMethod methods[] = {PaymentMethod::cash, PaymentMethod::card, PaymentMethod::bankTransfer};
    for (int i = 0; i < 3; ++i)
        static_cast<PaymentCard *>(_cards[i])->present(labels[i], i == 0 ? _cashCode : QString(), methods[i] == chosen);
}

} // namespace velmora
