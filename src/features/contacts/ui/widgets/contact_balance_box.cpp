/*
 * Shows a contact's balance from one set of figures. Each render() clears the column and builds it
 * again: a ring while there is no balance, otherwise icon, amount, meaning and the lines on
 * waiting work and freshness. It returns the texts and colour it used, so they can be checked
 * without searching the widgets. The tint is what carries over to paintEvent, which draws the box
 * behind them.
 */
#include "features/contacts/ui/widgets/contact_balance_box.h"

#include "core/theme/app_metrics.h"
#include "core/theme/contact_colors.h"
#include "features/contacts/data/contact_view_values.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/layouts/layout_items.h"
#include "shared/widgets/busy_ring.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace velmora {

namespace {


} // namespace

// The column stays empty and _tint unset until the first render(), so the box paints in the plain
// card and border colours until then.
ContactBalanceBox::ContactBalanceBox(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("contactBalanceBox"));
    _column = columnIn(this, QMargins(16, 16, 16, 16), 6);
}

void ContactBalanceBox::paintEvent(QPaintEvent *)
{
    const KitColors k = kit::colors(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(_tint ? kit::withOpacity(*_tint, 0.3) : k.border, 1));
    p.setBrush(_tint ? kit::withOpacity(*_tint, 0.08) : k.card);
    // The 1 pixel pen is centred on its path, so the path is pulled in by half a pixel. For a box
    // 200 wide it runs from 0.5 to 199.5, and the line fills whole pixels inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), AppCorner::card, AppCorner::card);
}

ContactBalanceBox::Shown ContactBalanceBox::render(const Figures &f)
{
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const bool arabic = !ctx.l10n()->isEnglish();
    clearLayoutTree(_column);
    Shown shown;
    // A missing balance is treated as loading even when the loading flag is off, so the box shows
    // a ring rather than a made-up zero. The returned texts are empty and the colour is unset.
    if (f.loading || !f.balance) {
        _tint.reset();
        update();
        _column->addWidget(new BusyRing(20, this), 0, Qt::AlignHCenter);
        return shown;
    }
    const ContactBalanceState state = ContactBalanceView::stateOf(f.balance->balance, f.isSupplier);
    // Three outcomes: settled, owed to us, and the theme's error colour for what remains. The same
    // colour serves the icon, the amount, the label and the tint.
    const QColor color = state == ContactBalanceState::settled ? ContactColors::settled
                         : ContactBalanceView::isOwedToUs(state) ? ContactColors::owedToUs
                                                                 : theme->colorScheme.error;
    shown.color = color;
    _tint = color;
    update();
    // The arrow points up when we owe and down when we are owed, so the direction can be read
    // without relying on colour.
    const bool weOwe = state == ContactBalanceState::youOweSupplier || state == ContactBalanceState::youOweCustomer;
    const MaterialIcon icon = state == ContactBalanceState::settled ? MaterialIcon::checkCircle
                              : weOwe                               ? MaterialIcon::arrowUpward
                                                                    : MaterialIcon::arrowDownward;
    _column->addWidget(new MaterialIconView(icon, 28, color, this), 0, Qt::AlignHCenter);
    shown.amount = ContactBalanceView::amountText(f.balance->balance);
    auto *amount = new VText(shown.amount, theme->textTheme.headlineMedium.withWeight(800).withColor(color), this);
    amount->setObjectName(QStringLiteral("contactBalanceAmount"));
    amount->setAlignment(Qt::AlignHCenter);
    // Kept left to right on an Arabic page too, so that the sign and digits hold their order.
    amount->setLayoutDirection(Qt::LeftToRight);
    _column->addWidget(amount);
    shown.label = ContactBalanceView::label(state, arabic);
    auto *label = new VText(shown.label, theme->textTheme.bodyMedium.withWeight(600).withColor(color), this);
    label->setAlignment(Qt::AlignHCenter);
    _column->addWidget(label);
    if (f.balance->unsentEntries > 0) {
        // The figure is the device's own until what it holds of the contact reaches the server.
        shown.waiting = ctx.text(QStringLiteral("Waiting to send: "), QStringLiteral("بانتظار الإرسال: ")) + QString::number(f.balance->unsentEntries)
                        + ctx.text(QStringLiteral(" — the balance on this device"), QStringLiteral(" — الرصيد على هذا الجهاز"));
        auto *waiting = rowIn(nullptr, {}, 6);
        // The stretches on both sides keep the icon and its text together in the middle.
        waiting->addStretch(1);
        waiting->addWidget(new MaterialIconView(MaterialIcon::cloudUpload, 16, ContactColors::offline, this));
        auto *line = new VText(shown.waiting, theme->textTheme.bodySmall.withWeight(600).withColor(ContactColors::offline), this);
        line->setObjectName(QStringLiteral("contactWaitingToSend"));
        waiting->addWidget(line);
        waiting->addStretch(1);
        _column->addLayout(waiting);
        // "Up to date" would contradict the waiting note, so online the box ends here. With 3
        // unsent entries, online shows just the note, while offline shows the note and the offline
        // line below it.
        if (f.online)
            return shown;
    }
    if (f.online) {
        shown.freshness = ctx.text(QStringLiteral("Up to date"), QStringLiteral("محدّث الآن"));
        auto *line = new VText(shown.freshness, theme->textTheme.bodySmall.withColor(theme->kit.muted), this);
        line->setAlignment(Qt::AlignHCenter);
        _column->addWidget(line);
        return shown;
    }
    // The stamp is worked out against the caller's now, not a clock read here, so the same figures
    // give the same text.
    const QString stamp = f.updated ? ContactBalanceView::freshnessStamp(*f.updated, f.now, arabic)
                                    : ctx.text(QStringLiteral("Not synced yet"), QStringLiteral("لم تتم المزامنة بعد"));
    shown.freshness = ctx.text(QStringLiteral("Offline — last update: "), QStringLiteral("أنت في وضع عدم الاتصال — آخر تحديث: ")) + stamp;
    auto *notice = rowIn(nullptr, {}, 6);
    notice->addStretch(1);
    notice->addWidget(new MaterialIconView(MaterialIcon::cloudOff, 16, ContactColors::offline, this));
    auto *line = new VText(shown.freshness, theme->textTheme.bodySmall.withWeight(600).withColor(ContactColors::offline), this);
    line->setObjectName(QStringLiteral("contactOfflineNotice"));
    notice->addWidget(line);
    notice->addStretch(1);
    _column->addLayout(notice);
    return shown;
}

} // namespace velmora
