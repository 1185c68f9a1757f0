#include "features/pos/ui/widgets/payment_method_selector.h"
#include "core/theme/app_metrics.h"

#include "core/platform/provider_scope.h"
#include "features/pos/ui/widgets/tappable.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/material_icon.h"

#include <QCoroFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

namespace {

class PaymentCard : public Tappable<QWidget> {
public:
    PaymentCard(MaterialIcon icon, std::function<void()> onTap, QWidget *parent)
        : Tappable<QWidget>(std::move(onTap), parent), _icon(icon)
    {
        setObjectName(QStringLiteral("paymentCard"));
        setAttribute(Qt::WA_StyledBackground);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(6, 8, 6, 8);
        column->setSpacing(2);
        _iconLabel = new QLabel(this);
        _iconLabel->setAlignment(Qt::AlignCenter);
        column->addWidget(_iconLabel);
        _label = new QLabel(this);
        _label->setAlignment(Qt::AlignCenter);
        column->addWidget(_label);
        _subtitle = new QLabel(this);
        _subtitle->setAlignment(Qt::AlignCenter);
        _subtitle->hide();
        column->addWidget(_subtitle);
    }
    void present(const QString &label, const QString &subtitle, bool selected)
    {
        const KitColors &kit = ResponsiveContext(this).theme()->kit;
        const QColor accent = selected ? kit.primary : kit.muted;
        setStyleSheet(selected ? QString(QStringLiteral("#paymentCard { background: %1; border: 2px solid %2; ") + cssRadius(AppCorner::card) + QStringLiteral(" }"))
                                     .arg(kit.primaryTint.name(), kit.primary.name())
                               : QString(QStringLiteral("#paymentCard { background: %1; border: 1px solid %2; ") + cssRadius(AppCorner::card) + QStringLiteral(" }"))
                                     .arg(kit.card.name(), kit.border.name()));
        _iconLabel->setPixmap(_icon.toIcon(accent, 22).pixmap(22, 22));
        _label->setText(label);
        _label->setStyleSheet(QStringLiteral("color: %1; font-weight: %2;").arg((selected ? kit.primary : kit.text).name(),
                                                                                   selected ? QStringLiteral("600") : QStringLiteral("400")));
        _subtitle->setText(subtitle);
        _subtitle->setStyleSheet(QString(QStringLiteral("color: %1; ") + cssFontSize(AppTypeSize::small)).arg(kit.muted.name()));
        _subtitle->setVisible(!subtitle.isEmpty());
        _selected = selected;
    }
    bool selected() const { return _selected; }
    QString label() const { return _label->text(); }

private:
    MaterialIcon _icon;
    QLabel *_iconLabel;
    QLabel *_label;
    QLabel *_subtitle;
    bool _selected = false;
};

} // namespace

PaymentMethodSelector::PaymentMethodSelector(QWidget *parent) : QWidget(parent), _scope(ProviderScope::of(parent ? parent : this))
{
    setObjectName(QStringLiteral("paymentMethodSelector"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    const ResponsiveContext ctx(this);
    auto *caption = new QLabel(ctx.text(QStringLiteral("Payment Method"), QStringLiteral("طريقة الدفع")), this);
    caption->setStyleSheet(QStringLiteral("font-weight: 600; color: %1;").arg(ctx.theme()->kit.text.name()));
    column->addWidget(caption);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    QPointer<PaymentMethodSelector> self(this);
    const struct {
        MaterialIcon icon;
        PaymentMethod method;
    } cards[] = {{MaterialIcon::payments, PaymentMethod::cash}, {MaterialIcon::creditCard, PaymentMethod::card},
                 {MaterialIcon::accountBalance, PaymentMethod::bankTransfer}};
    for (const auto &c : cards) {
        const PaymentMethod method = c.method;
        auto *card = new PaymentCard(c.icon, [self, method] {
            if (self)
                self->choose(method);
        }, this);
        _cards << card;
        row->addWidget(card, 1);
    }
    column->addLayout(row);
    if (_scope)
        _scope->watch(this, selectedPaymentProvider, [self](const PaymentMethod &) {
            if (self)
                self->_refresh();
        });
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
