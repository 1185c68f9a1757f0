/*
 * Shows when the last sync ran and, while one is running, its phase and progress, with a button to
 * start one. All display goes through _redraw, which derives every widget from `_state` and
 * `_recorded`; the provider listener, a repeating clock timer and the stored time read at start
 * each update those or simply call it again. The end of a sync is noted in `_recorded` and written
 * to the preferences, so a later start has a time to show before any sync has run.
 */
#include "features/dashboard/ui/widgets/sync_status_bar.h"

#include "core/l10n/app_localizations.h"
#include "core/platform/clock.h"
#include "core/platform/preference_store.h"
#include "core/platform/provider_scope.h"
#include "core/theme/app_metrics.h"
#include "core/utils/while_alive.h"
#include "features/dashboard/providers/dashboard_providers.h"
#include "features/dashboard/providers/dashboard_texts.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/busy_ring.h"
#include "shared/widgets/elided_line.h"
#include "shared/widgets/share_bar.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_icons.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_mono_text.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

// The kit's card, outlined in a tint of the primary colour while a sync runs.
class SyncCardFrame : public VCard {
public:
    SyncCardFrame(QWidget *child, QWidget *parent) : VCard(child, {.padding = QMargins(14, 12, 14, 12)}, parent) {}

    void setHighlighted(bool on)
    {
        // _redraw calls this on every timer tick and state change, so an unchanged value must not
        // cause a repaint.
        if (on == _highlighted)
            return;
        _highlighted = on;
        update();
    }
    bool highlighted() const { return _highlighted; }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The base paints first, so the outline lies on top of the card.
        VCard::paintEvent(event);
        if (!_highlighted)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kit::withOpacity(AppColors::primary, 0.45), 1.5));
        p.setBrush(Qt::NoBrush);
        // The stroke is 1.5 wide and centred on its path. Moving the path in by half of that,
        // 0.75, keeps the whole outline inside the widget: on a card 100 wide the path runs from
        // 0.75 to 99.25 and the stroke from 0 to 100.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), AppCorner::tile, AppCorner::tile);
    }

private:
    bool _highlighted = false;
};

SyncStatusBar::SyncStatusBar(QWidget *parent) : QWidget(parent), _scope(ProviderScope::of(this))
{
    setObjectName(QStringLiteral("syncStatusBar"));
    auto *body = new QWidget(this);
    auto *column = columnIn(body, {}, 10);
    auto *row = rowIn(nullptr, {}, 12);
    const KitColors k = kit::colors(body);

    _tile = new QWidget(body);
    // The fixed size keeps the texts from shifting when ring and icon change places.
    _tile->setFixedSize(36, 36);
    auto *tile = new QStackedLayout(_tile);
    _spinner = new BusyRing(20, _tile);
    _spinner->setColor(k.primary);
    // A stacked layout stretches its page over the whole tile, so ring and icon each sit centred
    // in a box instead of being pages themselves.
    auto *spinnerBox = new QWidget(_tile);
    auto *spinnerLayout = new QVBoxLayout(spinnerBox);
    spinnerLayout->setContentsMargins(0, 0, 0, 0);
    spinnerLayout->addWidget(_spinner, 0, Qt::AlignCenter);
    tile->addWidget(spinnerBox);
    _icon = new VIcon(VIconData::sync, 20, k.primary, _tile);
    auto *iconBox = new QWidget(_tile);
    auto *iconLayout = new QVBoxLayout(iconBox);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    iconLayout->addWidget(_icon, 0, Qt::AlignCenter);
    tile->addWidget(iconBox);
    // Page 0 is the ring and page 1 the icon; _redraw relies on this order.
    tile->setCurrentIndex(1);
    row->addWidget(_tile, 0, Qt::AlignVCenter);

    auto *texts = columnIn(nullptr, {}, 2);
    _caption = new VText(QString(), kit::textStyle(AppTypeSize::caption, 600, 1.4, k.muted, 0.55), body);
    _caption->setMaxLines(1);
    texts->addWidget(_caption);
    _subtitle = elidedLine(new VText(QString(), kit::textStyle(AppTypeSize::title - 1, 600, 1.35, k.text), body));
    texts->addWidget(_subtitle);
    row->addLayout(texts, 1);

    _progress = new VMonoText(QString(), {.size = VMonoSize::md, .fontWeight = 700, .color = k.primary}, body);
    row->addWidget(_progress, 0, Qt::AlignVCenter);
    const ResponsiveContext ctx(body);
    _button = new VButton(ctx.text(QStringLiteral("Sync Now"), QStringLiteral("مزامنة الآن")),
                          whileAlive(this, [this] { _triggerSync(); }),
                          {.variant = VButtonVariant::primary, .size = VButtonSize::sm, .dsIcon = VIconData::sync}, body);
    _button->setObjectName(QStringLiteral("syncNow"));
    row->addWidget(_button, 0, Qt::AlignVCenter);
    column->addLayout(row);
    // The sync's progress; the section is made again when the theme changes.
    _line = new ShareBar(0, {.height = 4, .radius = AppCorner::grip, .fill = k.primary, .track = k.hover}, body);
    column->addWidget(_line);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _card = new SyncCardFrame(body, this);
    layout->addWidget(_card);

    // Without a scope there is no timer, listener or stored time, and the bar just shows its
    // initial state.
    if (_scope) {
        _timer = new ClockTimer(_scope->read(clockProvider), this);
        // The relative time grows old without any event from the provider, so the text is worked
        // out again at a fixed interval.
        connect(_timer, &ClockTimer::timeout, this, whileAlive(this, [this] { _redraw(); }));
        _timer->start(std::chrono::seconds(kRedrawSeconds));
        // The current state is read directly, since a sync may already be running when the bar is
        // made; the listener then takes over.
        _state = _scope->read(syncStateProvider);
        // The listener goes with this card, so a pull that ends while the dashboard is not shown
        // is not written down here.
        _stateSubscription = _scope->listen(syncStateProvider,
                                            std::function<void(const std::optional<SyncState> &, const SyncState &)>(
                                                whileAlive(this, [this](const std::optional<SyncState> &previous, const SyncState &next) { _onSyncState(previous, next); })));
        // A constructor cannot await. The bar is drawn below with what is known, and the coroutine
        // redraws it once a stored time has been read.
        auto loading = _loadPersisted();
        Q_UNUSED(loading);
    }
    _redraw();
}

SyncStatusBar::~SyncStatusBar()
{
    *_alive = false;
}

QCoro::Task<void> SyncStatusBar::_loadPersisted()
{
    // The flag is copied before the first suspension because the bar may be destroyed while the
    // read is pending. After the await, `this` may be used only if the flag, which the destructor
    // clears, is still true.
    std::shared_ptr<bool> alive = _alive;
    std::optional<qint64> stored;
    try {
        auto reading = PreferenceStore::instance().getInt(preferenceKey);
        stored = co_await reading;
    } catch (...) {
        // A failed read counts as having nothing stored; the caption then rests on what the
        // provider reports.
        stored.reset();
    }
    if (!*alive || !stored)
        co_return;
    // A sync seen since the card started is newer than the stored one.
    if (!_recorded)
        _recorded = QDateTime::fromMSecsSinceEpoch(*stored).toLocalTime();
    _redraw();
}

// Milliseconds since the epoch do not depend on the time zone, so the caller may pass any zone and
// _loadPersisted converts to local time when reading. The write is not awaited, and its result is
// not looked at.
void SyncStatusBar::_persist(QDateTime time)
{
    auto writing = PreferenceStore::instance().setInt(preferenceKey, time.toMSecsSinceEpoch());
    Q_UNUSED(writing);
}

// Only asks for the sync. The bar changes when syncStateProvider reports the new state, so a sync
// started elsewhere looks the same.
void SyncStatusBar::_triggerSync()
{
    if (_scope)
        startDashboardSync(*_scope);
}

void SyncStatusBar::_onSyncState(const std::optional<SyncState> &previous, const SyncState &next)
{
    _state = next;
    // Only the step from running to not running is recorded. Progress updates within a sync and
    // changes while idle just redraw, and a first report without a previous state is no such step.
    if (previous && previous->isSyncing && !next.isSyncing) {
        // The time in the state is preferred; without one, the moment this change arrives stands
        // in for it.
        const QDateTime at = next.lastSyncAt ? *next.lastSyncAt : (_scope ? _scope->read(clockProvider)->now() : QDateTime::currentDateTime());
        _recorded = at.toLocalTime();
        _persist(at);
    }
    _redraw();
}

// The provider's own time wins over the recorded one, which matters mostly after a restart, when
// the state may not have a time yet. With neither, the result is empty and relativeSyncText has to
// word that case.
std::optional<QDateTime> SyncStatusBar::shownTime() const
{
    if (_state.lastSyncAt)
        return _state.lastSyncAt;
    return _recorded;
}

bool SyncStatusBar::_isRtl() const
{
    return layoutDirection() == Qt::RightToLeft;
}

QString SyncStatusBar::_formatRelative() const
{
    // Uses the scope's clock, the same one that drives the timer, so text and ticks cannot drift
    // apart when that clock is replaced.
    const QDateTime now = _scope ? _scope->read(clockProvider)->now() : QDateTime::currentDateTime();
    return relativeSyncText(shownTime(), now, _isRtl(), *ResponsiveContext(this).l10n());
}

QString SyncStatusBar::_syncingSubtitle() const
{
    if (_state.phase && !_state.phase->isEmpty())
        return *_state.phase;
    return ResponsiveContext(this).l10n()->syncing();
}

// Sets every changing part from the current state and keeps nothing from the previous call, so it
// may be called at any time and in any order with the other updates.
void SyncStatusBar::_redraw()
{
    const ResponsiveContext ctx(this);
    const bool syncing = _state.isSyncing;
    _card->setHighlighted(syncing);
    static_cast<QStackedLayout *>(_tile->layout())->setCurrentIndex(syncing ? 0 : 1);
    _caption->setText((syncing ? ctx.l10n()->syncing() : ctx.text(QStringLiteral("Last Sync"), QStringLiteral("آخر مزامنة"))).toUpper());
    _subtitle->setText(syncing ? _syncingSubtitle() : _formatRelative());
    _progress->setVisible(syncing);
    _progress->setText(QString::number(_state.progress) + QLatin1Char('%'));
    _button->setVisible(!syncing);
    _line->setVisible(syncing);
    // The clamp keeps the bar within its track, and dividing by 100.0 avoids integer division,
    // which would give 0 for everything below 100: a progress of 45 becomes 0.45.
    _line->setShare(std::clamp(_state.progress, 0, 100) / 100.0);
}

QString SyncStatusBar::caption() const
{
    return _caption->text();
}

QString SyncStatusBar::subtitle() const
{
    return _subtitle->text();
}

QString SyncStatusBar::progressText() const
{
    // The label keeps its text while hidden, so the sync state decides whether there is any
    // progress to report.
    return _state.isSyncing ? _progress->text() : QString();
}

double SyncStatusBar::progressValue() const
{
    return _line->share();
}

bool SyncStatusBar::isHighlighted() const
{
    return _card->highlighted();
}

} // namespace velmora
