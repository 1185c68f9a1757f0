#pragma once

// The settings screen's synchronisation card: the last sync, a sync started now with its progress,
// the pending count with the retry and clearing of failed entries, automatic sync, and the ways to
// the sync log, the reconciliation page and, where offered, the sync debug page.

#include "features/settings/ui/widgets/settings_widgets.h"

#include <QString>

#include <functional>
#include <optional>

class QCheckBox;

namespace velmora {

class BusyRing;
class VButton;
class VStatusBadge;
class VText;

class SettingsSyncCard : public SettingsCard {
    Q_OBJECT
public:
    // `openPage` pushes one of the settings pages; `debugMarker` is the tenant's sync-debug marker
    // where the sync debug page is offered, else none.
    SettingsSyncCard(std::function<void(const QString &)> openPage, std::function<void()> onRetry, std::function<void()> onClear,
                     std::optional<QString> debugMarker, QWidget *parent = nullptr);

    SettingsRow *syncNowRow() const { return _syncNowRow; }
    VText *syncPercent() const { return _syncPercent; }
    VStatusBadge *pendingBadge() const { return _pendingBadge; }
    QWidget *retryClearRow() const { return _retryClearRow; }
    VButton *retryButton() const { return _retryButton; }
    VButton *clearButton() const { return _clearButton; }
    SettingsRow *autoSyncRow() const { return _autoSyncRow; }
    QCheckBox *autoSyncSwitch() const { return _autoSyncSwitch; }
    SettingsRow *syncLogRow() const { return _syncLogRow; }
    SettingsRow *reconciliationRow() const { return _reconciliationRow; }
    SettingsRow *syncDebugRow() const { return _syncDebugRow; } // null where not offered

    // Show the state, the pending count and the automatic sync setting as they are now.
    void refreshSync();
    void refreshPending();
    void refreshAutoSync();

private:
    SettingsRow *_lastSyncRow = nullptr;
    SettingsRow *_syncNowRow = nullptr;
    BusyRing *_syncSpinner = nullptr;
    VText *_syncPercent = nullptr;
    SettingsRow *_pendingRow = nullptr;
    VStatusBadge *_pendingBadge = nullptr;
    BusyRing *_pendingSpinner = nullptr;
    VText *_pendingError = nullptr;
    QWidget *_retryClearRow = nullptr;
    VButton *_retryButton = nullptr;
    VButton *_clearButton = nullptr;
    SettingsRow *_autoSyncRow = nullptr;
    QCheckBox *_autoSyncSwitch = nullptr;
    SettingsRow *_lastSyncClockRow = nullptr;
    SettingsRow *_syncLogRow = nullptr;
    SettingsRow *_reconciliationRow = nullptr;
    SettingsRow *_syncDebugRow = nullptr;
};

} // namespace velmora
