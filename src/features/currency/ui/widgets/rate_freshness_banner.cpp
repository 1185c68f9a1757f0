/*
 * Shows a warning with an update button when the exchange rates are stale, and hides itself
 * otherwise. Connection changes arrive in _onlineChanged, and the first one that reports online
 * starts a single probe whose answer is kept in _freshness. _refresh derives visibility from the
 * connection and the stored answer together, so going offline hides the warning and coming back
 * shows it again without a second request. The button opens the currency screen, focused on the
 * first foreign currency when there is one.
 */
#include "features/currency/ui/widgets/rate_freshness_banner.h"

#include "core/platform/provider_scope.h"
#include "core/router/open_named.h"
#include "core/sync/engine/sync_providers.h"
#include "core/theme/app_metrics.h"
#include "core/utils/while_alive.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/outlined_box_paint.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"

#include <QCoroFuture>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>

namespace velmora {

namespace {

// The arguments are taken by value because the coroutine can outlive the call that started it, and
// references would dangle once it suspends. `done` runs only while the banner still exists, which
// is why the callback can use its guard without testing it.
QCoro::Task<void> awaitFreshness(QPointer<RateFreshnessBanner> banner, QFuture<std::optional<RateFreshness>> probe,
                                 std::function<void(std::optional<RateFreshness>)> done)
{
    std::optional<RateFreshness> value;
    try {
        value = co_await probe;
    } catch (...) {
        // A failed probe counts as no answer: the banner stays hidden, and since _asked is already
        // set, the probe is not repeated.
        value.reset();
    }
    if (banner)
        done(std::move(value));
}

} // namespace

RateFreshnessBanner::RateFreshnessBanner(QWidget *parent) : QWidget(parent), _scope(ProviderScope::of(this))
{
    setObjectName(QStringLiteral("rateFreshnessBanner"));
    // Its texts are Arabic whatever the interface's language, so they run right to left.
    setLayoutDirection(Qt::RightToLeft);
    const KitColors k = kit::colors(this);
    const ResponsiveContext ctx(this);
    auto *row = rowIn(this, QMargins(14, 10, 10, 10), 10);
    row->addWidget(new MaterialIconView(MaterialIcon::currencyExchange, 20, k.warn, this), 0, Qt::AlignVCenter);
    _text = new VText(QString(), ctx.textTheme().bodySmall.withWeight(600).withColor(k.text), this);
    _text->setObjectName(QStringLiteral("rateFreshnessText"));
    row->addWidget(_text, 1, Qt::AlignVCenter);
    _button = new VButton(QStringLiteral("تحديث السعر الآن"), [this] { _openRateUpdate(); },
                          {.variant = VButtonVariant::ghost, .size = VButtonSize::sm, .color = k.warn}, this);
    _button->setObjectName(QStringLiteral("rateFreshnessUpdate"));
    row->addWidget(_button, 0, Qt::AlignVCenter);
    setVisible(false);

    if (_scope) {
        _scope->watch(this, isOnlineProvider, whileAlive(this, [this](const bool &online) { _onlineChanged(online); }));
    }
}

void RateFreshnessBanner::_onlineChanged(bool online)
{
    _online = online;
    // The probe is made the first time the banner would show online, never while offline.
    if (_online && !_asked && _scope) {
        // Set before the probe starts, so that connection changes arriving while it is pending do
        // not start another.
        _asked = true;
        QPointer<RateFreshnessBanner> guard(this);
        awaitFreshness(guard, _scope->read(rateFreshnessProvider), [guard](std::optional<RateFreshness> value) {
            guard->_freshness = std::move(value);
            guard->_refresh();
        });
    }
    _refresh();
}

void RateFreshnessBanner::_refresh()
{
    _showing = _online && _freshness && _freshness->stale;
    if (_showing)
        _text->setText(RateFreshnessProbe::bannerText(_freshness->hoursSinceLast));
    setVisible(_showing);
}

QString RateFreshnessBanner::text() const
{
    // The label keeps its last text while the banner is hidden, so the flag decides and not the
    // label.
    return _showing ? _text->text() : QString();
}

std::optional<QString> RateFreshnessBanner::focusCode() const
{
    // Without an answer, with an empty list or with an empty first code there is nothing to focus
    // on, and _openRateUpdate then opens the screen without the focus argument.
    if (!_freshness || _freshness->foreignCurrencies.isEmpty() || _freshness->foreignCurrencies.front().isEmpty())
        return std::nullopt;
    return _freshness->foreignCurrencies.front();
}

void RateFreshnessBanner::_openRateUpdate()
{
    QList<std::pair<QString, QString>> query;
    if (const std::optional<QString> code = focusCode())
        query.append({QStringLiteral("focus"), *code});
    openNamed(this, QStringLiteral("currency"), {}, query);
}

void RateFreshnessBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KitColors k = kit::colors(this);
    kit::fillOutlinedBox(p, kit::hairlineBox(rect()), AppCorner::field, kit::withOpacity(k.warn, 0.1), kit::withOpacity(k.warn, 0.45));
}

} // namespace velmora
