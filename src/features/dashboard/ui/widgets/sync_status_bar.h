#pragma once

// The dashboard's sync card: the pull under way with its phase and progress, or the time of the
// last sync as a relative text with a button that starts a cycle. The time of each pull run it sees
// end is kept in the preference "dashboard_last_full_sync_ms", so it survives restarts; the pull
// state's own last sync time, when known, is shown in its place. The text moves on every 30 seconds
// while the card is shown.

#include "core/platform/provider_scope.h"
#include "core/sync/engine/sync_state.h"

#include <QCoroTask>
#include <QDateTime>
#include <QWidget>

#include <memory>
#include <optional>

namespace velmora {

class BusyRing;
class ClockTimer;
class ProviderScope;
class ShareBar;
class VButton;
class VIcon;
class VMonoText;
class VText;

class SyncStatusBar : public QWidget {
    Q_OBJECT
public:
    static inline const QString preferenceKey = QStringLiteral("dashboard_last_full_sync_ms");
    static constexpr int kRedrawSeconds = 30;

    explicit SyncStatusBar(QWidget *parent = nullptr);
    ~SyncStatusBar() override;

    QString caption() const;
    QString subtitle() const;
    // The progress text while syncing, else empty.
    QString progressText() const;
    // The bar's value, 0 to 1, while syncing.
    double progressValue() const;
    bool isHighlighted() const;
    VButton *syncButton() const { return _button; }
    std::optional<QDateTime> recordedTime() const { return _recorded; }
    // The time the card goes by: the pull state's, else the recorded one.
    std::optional<QDateTime> shownTime() const;

private:
    QCoro::Task<void> _loadPersisted();
    void _persist(QDateTime time);
    void _triggerSync();
    void _onSyncState(const std::optional<SyncState> &previous, const SyncState &next);
    void _redraw();
    QString _formatRelative() const;
    QString _syncingSubtitle() const;
    bool _isRtl() const;

    ProviderScope *_scope;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    SyncState _state;
    std::optional<QDateTime> _recorded;
    class SyncCardFrame *_card;
    QWidget *_tile;
    BusyRing *_spinner;
    VIcon *_icon;
    VText *_caption;
    VText *_subtitle;
    VMonoText *_progress;
    VButton *_button;
    ShareBar *_line;
    ClockTimer *_timer = nullptr;
    ProviderSubscription _stateSubscription;
};

} // namespace velmora
