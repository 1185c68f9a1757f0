#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace velmora {

class BusyRing;
class PageAppBar;
class SettingsRow;
class VButton;
class VStatusBadge;
class VText;

// The settings hub: the account, language, theme, synchronisation, the stock threshold, the
// printer and the about section, with the pages it leads to pushed on top of it.
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit SettingsScreen(QWidget *parent = nullptr);

    PageAppBar *appBar() const { return _bar; }
    SettingsRow *tenantRow() const { return _tenantRow; }
    SettingsRow *emailRow() const { return _emailRow; }
    SettingsRow *logoutRow() const { return _logoutRow; }
    QList<QToolButton *> languageButtons() const { return _languageButtons; }
    QList<QToolButton *> themeButtons() const { return _themeButtons; }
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
    // Null while the tenant carries no sync-debug marker or the user may not manage users.
    SettingsRow *syncDebugRow() const { return _syncDebugRow; }
    QToolButton *thresholdMinus() const { return _minus; }
    QToolButton *thresholdPlus() const { return _plus; }
    QLineEdit *thresholdField() const { return _threshold; }
    QComboBox *printerTypeBox() const { return _printerType; }
    QCheckBox *autoPrintSwitch() const { return _autoPrintSwitch; }
    SettingsRow *printSettingsRow() const { return _printSettingsRow; }
    QList<SettingsRow *> aboutRows() const { return _aboutRows; }

private:
    void _rebuild();
    void _refreshSync();
    void _refreshPending();
    void _refreshAutoSync();
    void _refreshThreshold();
    void _refreshPrinter();
    void _submitThreshold();
    void _openPage(const QString &page);
    void _launchUrl(const QString &address);
    QCoro::Task<> _confirmLogout();
    QCoro::Task<> _retryAll();
    QCoro::Task<> _confirmClear();
    void _clearPointers();

    PageAppBar *_bar;
    QWidget *_content = nullptr;
    QVBoxLayout *_column = nullptr;

    SettingsRow *_tenantRow = nullptr;
    SettingsRow *_emailRow = nullptr;
    SettingsRow *_logoutRow = nullptr;
    QList<QToolButton *> _languageButtons;
    QList<QToolButton *> _themeButtons;
    SettingsRow *_themeRow = nullptr;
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
    QToolButton *_minus = nullptr;
    QToolButton *_plus = nullptr;
    QLineEdit *_threshold = nullptr;
    QComboBox *_printerType = nullptr;
    QCheckBox *_autoPrintSwitch = nullptr;
    SettingsRow *_printSettingsRow = nullptr;
    QList<SettingsRow *> _aboutRows;
};

// The pages the settings screen pushes: "/settings" with one of these texts as its extra.
namespace SettingsPages {
inline const QString syncLog = QStringLiteral("sync-log");
inline const QString printSettings = QStringLiteral("print-settings");
inline const QString syncDebug = QStringLiteral("sync-debug");
// The reconciliation screen's route.
inline const QString reconciliationRoute = QStringLiteral("/reconciliation");
} // namespace SettingsPages

} // namespace velmora
