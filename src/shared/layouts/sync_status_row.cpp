/*
 * Shows how far the outbound sync has got. The pending count and the sync state arrive separately;
 * each handler stores its value in a member and calls _refresh(), which works out the label, tone,
 * tooltip and bar from those members alone. A language change goes the same way, as the texts are
 * chosen there. Without a provider scope nothing is watched and the row shows its initial values.
 */
#include "shared/layouts/sync_status_row.h"

#include "core/sync/engine/sync_providers.h"
#include "core/utils/while_alive.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/v_status_pill.h"

#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

SyncStatusRow::SyncStatusRow(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("syncPill"));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    auto *column = columnIn(this, {}, 2);
    _pill = new VStatusPill(QString(), VStatusTone::ok, this);
    column->addWidget(_pill);
    _progress = new QProgressBar(this);
    _progress->setObjectName(QStringLiteral("syncProgress"));
    _progress->setRange(0, 100);
    _progress->setTextVisible(false);
    _progress->setFixedHeight(3);
    _progress->hide();
    column->addWidget(_progress);
    if (auto *scope = ProviderScope::of(parent)) {
        // Until the queue has answered, the count reads as 0.
        _subscription = scope->read(syncQueueDaoProvider)->watchPendingCount(whileAlive(this, [this](int count) {
            // A repeated count would change nothing on screen, so the refresh is skipped.
            if (_count == count)
                return;
            _count = count;
            _refresh();
        }));
        // Read here so that the _refresh() closing the constructor already shows a sync in
        // progress.
        _state = scope->read(syncStateProvider);
        _stateSubscription = scope->listen(syncStateProvider, whileAlive(this, [this](const std::optional<SyncState> &, const SyncState &next) {
            _state = next;
            _refresh();
        }));
        ResponsiveContext::watchL10n(this, whileAlive(this, [this](const AppLocalizations &) { _refresh(); }));
    }
    _refresh();
}

QString SyncStatusRow::text() const
{
    return _pill->label();
}

void SyncStatusRow::_refresh()
{
    ResponsiveContext ctx(this);
    _progress->setVisible(_state.isSyncing);
    // Cleared first because not all branches set one; otherwise the text of an old error would
    // outlast it.
    setToolTip(QString());
    if (_state.isSyncing) {
        _progress->setValue(std::clamp(_state.progress, 0, 100));
        QString label = ctx.text(QStringLiteral("Syncing"), QStringLiteral("جارٍ المزامنة"));
        // A progress of 0 leaves the percentage out. 42 reads "Syncing 42%", and 130 is held at
        // 100, as in the bar.
        if (_state.progress > 0)
            label += QStringLiteral(" ") + QString::number(std::clamp(_state.progress, 0, 100)) + QLatin1Char('%');
        _pill->setLabel(label);
        _pill->setTone(VStatusTone::info);
        if (_state.phase)
            setToolTip(*_state.phase);
    } else if (_state.error) {
        _pill->setLabel(ctx.text(QStringLiteral("Sync failed"), QStringLiteral("فشلت المزامنة")));
        _pill->setTone(VStatusTone::danger);
        setToolTip(*_state.error);
    } else if (_count > 0) {
        _pill->setLabel(ctx.text(QStringLiteral("Pending Sync"), QStringLiteral("بانتظار المزامنة")) + QStringLiteral(": ") +
                        QString::number(_count));
        _pill->setTone(VStatusTone::warn);
    } else {
        _pill->setLabel(ctx.text(QStringLiteral("Sync Complete"), QStringLiteral("تمت المزامنة")));
        _pill->setTone(VStatusTone::ok);
    }
}

} // namespace velmora
