/*
 * Draws the customer section from three separate reads: the contact, the balance and the number of
 * open orders. The constructor draws once with fallback values and then watches a provider for
 * each read. When a provider hands over a future, _awaitInto() waits for it, stores the value in
 * its field and calls _rebuild(), which replaces the whole card from the fields as they stand. The
 * reads may finish in any order. Whatever is set on a child widget alone is lost at the next
 * rebuild, so lasting state belongs in the fields.
 */
#include "features/orders/ui/widgets/order_customer_card.h"

#include "core/platform/provider_scope.h"
#include "core/theme/order_palette.h"
#include "core/utils/formatters.h"
#include "core/utils/while_alive.h"
#include "features/orders/providers/order_customer_providers.h"
#include "features/orders/ui/widgets/order_detail_parts.h"
#include "shared/extensions/responsive_context.h"
#include "shared/filters/ui/flow_layout.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/shown_texts.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_disc.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"

#include <QCoroFuture>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

namespace {

constexpr MaterialIcon kCustomerPending{0xef64};

} // namespace

// The future is taken by value so that the coroutine's frame keeps it after the watch callback,
// which has only a reference, returns. The member pointer lets one body serve the three reads.
// Callers drop the returned task; a QCoro task starts at once and runs on without it.
template <typename T> QCoro::Task<void> _CustomerInfoCard::_awaitInto(QFuture<T> future, T _CustomerInfoCard::*field)
{
    // Turns null if the card is deleted during the wait, so it must be tested before any member is
    // touched after the co_await.
    QPointer<_CustomerInfoCard> self(this);
    T value{};
    try {
        value = co_await future;
    } catch (...) {
        // Nothing is stored or redrawn, so a value from an earlier successful read also stays on
        // show.
        co_return;
    }
    if (!self)
        co_return;
    self->*field = std::move(value);
    self->_rebuild();
}

_CustomerInfoCard::_CustomerInfoCard(QString customerId, QWidget *parent) : QWidget(parent), _customerId(std::move(customerId))
{
    setObjectName(QStringLiteral("_CustomerInfoCard"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Needs the layout made above, and runs before the scope is looked up, so that a card without
    // a scope still shows its fallbacks.
    _rebuild();
    auto *scope = ProviderScope::of(this);
    if (!scope)
        return;
    scope->watch(this, _customerContactProvider(_customerId), whileAlive(this, [this](const QFuture<std::optional<Contact>> &f) {
        _awaitInto(f, &_CustomerInfoCard::_contact);
    }));
    scope->watch(this, _customerOutstandingProvider(_customerId), whileAlive(this, [this](const QFuture<_CustomerBalance> &f) {
        _awaitInto(f, &_CustomerInfoCard::_balance);
    }));
    scope->watch(this, _customerOpenOrdersProvider(_customerId), whileAlive(this, [this](const QFuture<int> &f) {
        _awaitInto(f, &_CustomerInfoCard::_open);
    }));
}

// Looks only into the current content, so a replaced card that still awaits deletion adds no
// texts.
QStringList _CustomerInfoCard::texts() const
{
    return shownTextsIn(_content);
}

void _CustomerInfoCard::_rebuild()
{
    // deleteLater() waits for the event loop, so the old card is hidden at once: a layout gives a
    // hidden widget no room, and the two cards never show together.
    if (_content) {
        _content->hide();
        _content->deleteLater();
    }
    ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const QColor success = order_palette::sourceApp;
    const QColor danger = order_palette::sourceServer;
    const QColor blue = order_palette::sourceMobile;

    // The widgets below name `body` as their parent themselves, since most of the rows and columns
    // they go into are made without an owner and join its column later.
    auto *body = new QWidget(this);
    auto *column = columnIn(body, {}, 10);

    auto *heading = rowIn(nullptr, {}, 8);
    heading->addWidget(new MaterialIconView(MaterialIcon::person, 20, theme->colorScheme.primary, body));
    heading->addWidget(new VText(ctx.text(QStringLiteral("Customer"), QStringLiteral("العميل")),
                                 theme->textTheme.titleSmall.withWeight(700).withColor(theme->kit.text), body),
                       1);
    column->addLayout(heading);

    const QString name = _contact ? _contact->name : ctx.text(QStringLiteral("Unknown customer"), QStringLiteral("عميل غير معروف"));
    // Keeps the disc from being blank when the name is empty. With no contact the initial is that
    // of the fallback text, "U" in English.
    const QString initial = name.isEmpty() ? QStringLiteral("?") : name.left(1);
    auto *who = rowIn(nullptr, {}, 12);
    // The initial in a round tint of the primary container.
    auto *avatar = new VDisc(44,
                             {.fill = kit::withOpacity(theme->colorScheme.primaryContainer, 0.6),
                              .text = initial,
                              .textStyle = theme->textTheme.titleMedium.withWeight(700).withColor(theme->colorScheme.primary)},
                             body);
    avatar->setObjectName(QStringLiteral("customerInitial:") + initial);
    who->addWidget(avatar, 0, Qt::AlignTop);
    auto *lines = columnIn(nullptr, {}, 3);
    auto *nameText = new VText(name, theme->textTheme.bodyLarge.withWeight(700).withColor(theme->kit.text), body);
    nameText->setObjectName(QStringLiteral("customerName"));
    nameText->setMaxLines(1);
    nameText->setElide(true);
    lines->addWidget(nameText);
    const auto contactLine = [&](MaterialIcon icon, const QString &text, const char *objectName) {
        auto *row = rowIn(nullptr, {}, 6);
        row->addWidget(new MaterialIconView(icon, 14, theme->kit.muted, body));
        auto *t = new VText(text, theme->textTheme.bodySmall.withColor(theme->kit.muted), body);
        t->setObjectName(QLatin1String(objectName));
        t->setMaxLines(1);
        t->setElide(true);
        // A phone number's groups and an address keep their order in a right-to-left row, and
        // still start at its start.
        t->setLayoutDirection(Qt::LeftToRight);
        t->setAlignment(ctx.isRtl() ? Qt::AlignRight | Qt::AlignAbsolute : Qt::AlignLeft | Qt::AlignAbsolute);
        row->addWidget(t, 1);
        lines->addLayout(row);
    };
    // The order of the tests matters: the contact and then its phone must exist before the text is
    // looked at. A missing or empty value gets no line, not an icon beside nothing.
    if (_contact && _contact->phone && !_contact->phone->isEmpty())
        contactLine(MaterialIcon::phone, *_contact->phone, "customerPhone");
    if (_contact && _contact->email && !_contact->email->isEmpty())
        contactLine(MaterialIcon::mail, *_contact->email, "customerEmail");
    who->addLayout(lines, 1);
    column->addLayout(who);
    column->addWidget(thinDivider(body));

    column->addWidget(new VText(ctx.text(QStringLiteral("Overall balance (all orders)"), QStringLiteral("الرصيد الإجمالي (كل الطلبات)")),
                                theme->textTheme.labelMedium.withColor(theme->kit.muted), body));
    // This one value picks the tile's label and colour and decides on the dues chip below, so the
    // three cannot disagree.
    const CustomerStanding standing = customerStandingOf(_balance.outstanding);
    QString standingLabel;
    QColor standingColor;
    switch (standing) {
    case CustomerStanding::owes:
        standingLabel = ctx.text(QStringLiteral("Owes"), QStringLiteral("مستحق عليه"));
        standingColor = danger;
        break;
    case CustomerStanding::owedTo:
        standingLabel = ctx.text(QStringLiteral("Owed to"), QStringLiteral("مستحق له"));
        standingColor = blue;
        break;
    case CustomerStanding::settled:
        standingLabel = ctx.text(QStringLiteral("Settled"), QStringLiteral("مسدّد"));
        standingColor = success;
        break;
    }
    // The label tells which side owes, so the tile drops the sign: an outstanding -40 is shown as
    // 40.
    auto *standingTile = new _AmountTile(standingLabel, Formatters::amount(std::abs(_balance.outstanding)), standingColor, body);
    standingTile->setObjectName(QStringLiteral("customerStanding"));
    column->addWidget(amountTileRow({new _AmountTile(ctx.text(QStringLiteral("Total invoiced"), QStringLiteral("إجمالي الفواتير")),
                                                     Formatters::amount(_balance.totalInvoiced), theme->kit.text, body),
                                     new _AmountTile(ctx.text(QStringLiteral("Total paid"), QStringLiteral("إجمالي المدفوع")),
                                                     Formatters::amount(_balance.totalPaid), success, body),
                                     standingTile},
                                    body));

    auto *chips = new QWidget(body);
    auto *flow = new FlowLayout(chips, 6);
    const QString count = QString::number(_balance.orderCount);
    flow->addWidget(new _InfoChip(MaterialIcon::receipt,
                                  ctx.text(count + QStringLiteral(" orders"), QStringLiteral("إجمالي ") + count + QStringLiteral(" طلب")),
                                  success, chips));
    // Zero stands both for no open orders and for a read that has not arrived, and neither gets a
    // chip.
    if (_open > 0)
        flow->addWidget(new _InfoChip(kCustomerPending,
                                      QString::number(_open) + ctx.text(QStringLiteral(" open"), QStringLiteral(" قيد التنفيذ")), danger,
                                      chips));
    if (standing == CustomerStanding::owes)
        flow->addWidget(new _InfoChip(MaterialIcon::warning, ctx.text(QStringLiteral("Has dues"), QStringLiteral("عليه مستحقات")), danger,
                                      chips));
    column->addWidget(chips);

    // Kept so that the next _rebuild() can remove it and texts() can read it.
    _content = new VCard(body, {}, this);
    layout()->addWidget(_content);
}

} // namespace velmora
