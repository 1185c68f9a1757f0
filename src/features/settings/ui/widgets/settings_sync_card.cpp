/*
 * Builds the synchronisation card once and then repaints parts of it on request. The constructor
 * creates the rows in display order and leaves the changing texts and visibilities to three
 * refresh methods, which read the current provider values themselves. Nothing here listens to a
 * provider, so the owner calls each refresh method after construction and again whenever the
 * matching value changes. Taps go the other way: handlers look up the provider scope or router at
 * the moment of the tap and pass the work to the settings actions, the router or the caller's
 * callbacks.
 */
#include "features/settings/ui/widgets/settings_sync_card.h"

#include "core/platform/provider_scope.h"
#include "core/router/app_router.h"
#include "core/sync/engine/sync_engine.h"
#include "core/sync/engine/sync_state.h"
#include "core/theme/theme_provider.h"
#include "core/utils/while_alive.h"
#include "features/settings/providers/settings_actions.h"
#include "features/settings/providers/settings_providers.h"
#include "features/settings/ui/screens/settings_screen.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/busy_ring.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_status_badge.h"
#include "shared/widgets/v_text.h"

#include <QCheckBox>
#include <QHBoxLayout>

namespace velmora {

// A provider scope must already be found from this widget here, because the automatic sync switch
// takes its first value from it; the refresh methods instead return quietly when there is none.
// The order of the addRow calls is the order on screen, and it also decides which divider belongs
// to which row.
SettingsSyncCard::SettingsSyncCard(std::function<void(const QString &)> openPage, std::function<void()> onRetry,
                                   std::function<void()> onClear, std::optional<QString> debugMarker, QWidget *parent)
    : SettingsCard(parent)
{
    auto *scope = ProviderScope::of(this);
    const ResponsiveContext ctx(this);
    const auto theme = ctx.theme();
    const KitColors k = kit::colors(this);
    const QColor danger = theme->colorScheme.error;
    _lastSyncRow = new SettingsRow({.icon = MaterialIcon::schedule, .title = ctx.text(QStringLiteral("Last Sync"), QStringLiteral("آخر مزامنة"))});
    addRow(_lastSyncRow);
    _syncNowRow = new SettingsRow({.icon = MaterialIcon::sync,
                                   .title = ctx.text(QStringLiteral("Sync Now"), QStringLiteral("مزامنة الآن")),
                                   .onTap = whileAlive(this, [this] {
                                       if (auto *s = ProviderScope::of(this))
                                           SettingsActions::syncNow(s->read(syncEngineProvider));
                                   })});
    // The spinner shares the leading slot with the row's icon. refreshSync shows one and hides the
    // other, so the two must not be made visible together.
    _syncSpinner = new BusyRing(18, _syncNowRow);
    _syncNowRow->leadingSlot()->addWidget(_syncSpinner);
    _syncPercent = new VText(QString(), ctx.textTheme().labelLarge.withColor(theme->colorScheme.primary), _syncNowRow);
    _syncNowRow->addTrailing(_syncPercent);
    addRow(_syncNowRow);
    _pendingRow = new SettingsRow({.icon = MaterialIcon::cloudUpload, .title = ctx.text(QStringLiteral("Pending Sync"), QStringLiteral("بانتظار المزامنة"))});
    // The spinner, the dash and the badge sit side by side in the trailing area, and
    // refreshPending picks what is seen. Until its first call the card shows the state they were
    // built with.
    _pendingSpinner = new BusyRing(16, _pendingRow);
    _pendingRow->addTrailing(_pendingSpinner);
    _pendingError = new VText(QStringLiteral("—"), ctx.textTheme().bodyMedium.withColor(k.muted), _pendingRow);
    _pendingRow->addTrailing(_pendingError);
    _pendingBadge = new VStatusBadge(QString(), {}, _pendingRow);
    _pendingRow->addTrailing(_pendingBadge);
    addRow(_pendingRow);
    // Created without a parent; the card's layout adopts it in addRow. Being a plain widget rather
    // than a SettingsRow, it sets its own margins, and the equal stretch gives both buttons the
    // same width.
    _retryClearRow = new QWidget;
    auto *buttons = new QHBoxLayout(_retryClearRow);
    buttons->setContentsMargins(12, 8, 12, 8);
    _retryButton = new VButton(ctx.text(QStringLiteral("Retry"), QStringLiteral("إعادة المحاولة")),
                               std::move(onRetry),
                               {.variant = VButtonVariant::ghost, .size = VButtonSize::sm, .expanded = true, .icon = MaterialIcon::refresh},
                               _retryClearRow);
    _clearButton = new VButton(ctx.text(QStringLiteral("Clear"), QStringLiteral("مسح")),
                               std::move(onClear),
                               {.variant = VButtonVariant::ghost, .size = VButtonSize::sm, .expanded = true,
                                .icon = MaterialIcon::cleaningServices, .color = danger},
                               _retryClearRow);
    buttons->addWidget(_retryButton, 1);
    buttons->addWidget(_clearButton, 1);
    addRow(_retryClearRow);
    _autoSyncRow = new SettingsRow({.icon = MaterialIcon::autorenew, .title = ctx.text(QStringLiteral("Auto Sync"), QStringLiteral("مزامنة تلقائية"))});
    // The handler ignores the new checked value and just asks for a toggle, so the switch has to
    // agree with the stored setting before the user clicks it. refreshAutoSync keeps the two in
    // step.
    _autoSyncSwitch = makeSwitch(scope->read(autoSyncProvider), whileAlive(this, [this](bool) {
        if (auto *s = ProviderScope::of(this))
            SettingsActions::toggleAutoSync(s->notifier(autoSyncProvider), s->read(syncEngineProvider));
    }));
    _autoSyncRow->addTrailing(_autoSyncSwitch);
    addRow(_autoSyncRow);
    // Has no title yet: refreshSync writes one with the time of the last sync, and hides the row
    // while there is none.
    _lastSyncClockRow = new SettingsRow({.icon = MaterialIcon::schedule, .dense = true});
    addRow(_lastSyncClockRow);
    // openPage is copied into this handler and again into the debug row's, so unlike onRetry and
    // onClear it must not be moved from here.
    _syncLogRow = new SettingsRow({.icon = MaterialIcon::list,
                                   .title = ctx.text(QStringLiteral("Sync Log"), QStringLiteral("سجل المزامنة")),
                                   .chevron = true,
                                   .onTap = [openPage] { openPage(SettingsPages::syncLog); }});
    addRow(_syncLogRow);
    // The reconciliation screen is in Arabic only, and so is its entry.
    _reconciliationRow = new SettingsRow({.icon = MaterialIcon::compareArrows,
                                          .iconColor = theme->colorScheme.primary,
                                          .title = QStringLiteral("سجل التطابق"),
                                          .subtitle = QStringLiteral("مقارنة بياناتك مع السيرفر + إصلاح الفروقات"),
                                          .chevron = true,
                                          .onTap = whileAlive(this, [this] {
                                              if (auto router = AppRouter::of(this))
                                                  router->push(SettingsPages::reconciliationRoute);
                                          })});
    addRow(_reconciliationRow);
    // Without a marker no row is created and _syncDebugRow stays null, so users of syncDebugRow()
    // have to check it.
    if (debugMarker) {
        _syncDebugRow = new SettingsRow({.icon = MaterialIcon::bugReport,
                                         .iconColor = k.warn,
                                         .title = QStringLiteral("Sync Debug (canary)"),
                                         .subtitle = QStringLiteral("Trace logging + snapshot + export — ") + *debugMarker + QStringLiteral(" only"),
                                         .chevron = true,
                                         .onTap = [openPage] { openPage(SettingsPages::syncDebug); }});
        addRow(_syncDebugRow);
    }
}

namespace {
// Hides or shows a row together with the line above it, which addRow left on the row as the
// settingsDivider property. The card's first row has no such property; the lookup then gives null
// and just the row changes. Hiding a row by itself would leave two dividers in a row.
void showWithDivider(QWidget *row, bool shown)
{
    row->setVisible(shown);
    if (auto *divider = qobject_cast<QWidget *>(row->property("settingsDivider").value<QObject *>()))
        divider->setVisible(shown);
}
} // namespace

// Expects the rows from the constructor and can be repeated freely, since each call sets both the
// syncing and the idle look in full.
void SettingsSyncCard::refreshSync()
{
    auto *scope = ProviderScope::of(this);
    if (!scope)
        return;
    const ResponsiveContext ctx(this);
    const SyncState sync = scope->read(syncStateProvider);
    _lastSyncRow->setSubtitle(sync.lastSyncAt ? lastSyncDateTimeText(*sync.lastSyncAt)
                                              : ctx.text(QStringLiteral("Never synced"), QStringLiteral("لم تتم المزامنة بعد")));
    _syncSpinner->setVisible(sync.isSyncing);
    _syncNowRow->iconView()->setVisible(!sync.isSyncing);
    // Taps are refused while a sync runs, so the row cannot start a second one; the arrow cursor
    // shows the same to the user.
    _syncNowRow->setTapEnabled(!sync.isSyncing);
    _syncNowRow->setCursor(sync.isSyncing ? Qt::ArrowCursor : Qt::PointingHandCursor);
    // With phase "upload" and progress 40 the row reads "Syncing... upload" and "40%". Both texts
    // are emptied again in the idle branch, so nothing stale remains for the next run.
    if (sync.isSyncing) {
        _syncNowRow->setSubtitle(ctx.text(QStringLiteral("Syncing..."), QStringLiteral("جاري المزامنة...")) + u' ' +
                                 sync.phase.value_or(QString()));
        _syncPercent->setText(QString::number(sync.progress) + u'%');
    } else {
        _syncNowRow->setSubtitle(QString());
        _syncPercent->setText(QString());
    }
    _syncPercent->setVisible(sync.isSyncing);
    // Goes through showWithDivider because a card that has never synced would otherwise keep a
    // stray line where the clock row is missing.
    showWithDivider(_lastSyncClockRow, sync.lastSyncAt.has_value());
    if (sync.lastSyncAt)
        _lastSyncClockRow->titleText()->setText(ctx.text(QStringLiteral("Last Sync"), QStringLiteral("آخر مزامنة")) +
                                                QStringLiteral(": ") + lastSyncClockText(*sync.lastSyncAt));
}

// Turns the counting stream's snapshot into a spinner, a dash or a badge. A count is shown even
// during loading if the snapshot still carries one, so the spinner and the badge are not
// exclusive.
void SettingsSyncCard::refreshPending()
{
    auto *scope = ProviderScope::of(this);
    if (!scope)
        return;
    const ResponsiveContext ctx(this);
    const StreamSnapshot<int> pending = scope->read(pendingSyncCountProvider);
    const bool loading = pending.isLoading();
    const bool failed = pending.error.has_value();
    _pendingSpinner->setVisible(loading);
    _pendingError->setVisible(!loading && failed);
    // An error outranks data: a snapshot holding both an older count and an error shows the dash
    // once loading ends, not the old number.
    const bool counted = pending.data && !failed;
    _pendingBadge->setVisible(counted);
    const int n = counted ? *pending.data : 0;
    // A count of 3 gives a danger badge "3 pending" and reveals the retry and clear buttons; 0
    // gives the default badge and hides them. Without a usable count the label is left as it was,
    // since the badge is hidden, and n stays 0.
    if (counted) {
        _pendingBadge->setLabel(QString::number(n) + ctx.text(QStringLiteral(" pending"), QStringLiteral(" بانتظار المزامنة")));
        _pendingBadge->setVariant(n > 0 ? VBadgeVariant::danger : VBadgeVariant::def);
    }
    showWithDivider(_retryClearRow, counted && n != 0);
}

void SettingsSyncCard::refreshAutoSync()
{
    auto *scope = ProviderScope::of(this);
    if (!scope)
        return;
    const ResponsiveContext ctx(this);
    const bool on = scope->read(autoSyncProvider);
    // setChecked emits toggled when the value changes. Unblocked, a setting that had just been
    // switched on elsewhere would run the switch's handler and be toggled a second time.
    const QSignalBlocker quiet(_autoSyncSwitch);
    _autoSyncSwitch->setChecked(on);
    // The 60 seconds are written into these texts and are not read from the engine, so a changed
    // interval has to be changed here too.
    _autoSyncRow->setSubtitle(ctx.text(QStringLiteral("Sync automatically every 60 seconds"), QStringLiteral("مزامنة تلقائية كل 60 ثانية")) +
                              (on ? QStringLiteral(" (60s)") : QString()));
}

} // namespace velmora
