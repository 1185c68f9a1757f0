/*
 * Declares the settings hub, whose rows are created again whenever _rebuild runs. The accessors
 * give out the current widgets, those of the sync section through its card, while the private
 * methods split into building, refreshing in place and carrying out user actions. The texts in
 * SettingsPages tell apart the pages that share the "/settings" route.
 */
#pragma once

#include "features/settings/ui/widgets/settings_sync_card.h"
#include "shared/widgets/v_page_parts.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QToolButton;

namespace velmora {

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

    PageAppBar *appBar() const { return _page.bar; }
    // This and the other row and control accessors give pointers that a rebuild invalidates: fetch
    // them again after a change of language, theme, sign-in state or profile instead of keeping
    // them.
    SettingsRow *tenantRow() const { return _tenantRow; }
    SettingsRow *emailRow() const { return _emailRow; }
    SettingsRow *logoutRow() const { return _logoutRow; }
    QList<QToolButton *> languageButtons() const { return _languageButtons; }
    QList<QToolButton *> themeButtons() const { return _themeButtons; }
    // The sync accessors forward to the card and yield null while there is none, as on a screen
    // built without a ProviderScope. They are inline calls into the card, so its full header has
    // to be included above.
    SettingsRow *syncNowRow() const { return _sync ? _sync->syncNowRow() : nullptr; }
    VText *syncPercent() const { return _sync ? _sync->syncPercent() : nullptr; }
    VStatusBadge *pendingBadge() const { return _sync ? _sync->pendingBadge() : nullptr; }
    QWidget *retryClearRow() const { return _sync ? _sync->retryClearRow() : nullptr; }
    VButton *retryButton() const { return _sync ? _sync->retryButton() : nullptr; }
    VButton *clearButton() const { return _sync ? _sync->clearButton() : nullptr; }
    SettingsRow *autoSyncRow() const { return _sync ? _sync->autoSyncRow() : nullptr; }
    QCheckBox *autoSyncSwitch() const { return _sync ? _sync->autoSyncSwitch() : nullptr; }
    SettingsRow *syncLogRow() const { return _sync ? _sync->syncLogRow() : nullptr; }
    SettingsRow *reconciliationRow() const { return _sync ? _sync->reconciliationRow() : nullptr; }
    // Null while the tenant carries no sync-debug marker or the user may not manage users.
    SettingsRow *syncDebugRow() const { return _sync ? _sync->syncDebugRow() : nullptr; }
    QToolButton *thresholdMinus() const { return _minus; }
    QToolButton *thresholdPlus() const { return _plus; }
    QLineEdit *thresholdField() const { return _threshold; }
    QComboBox *printerTypeBox() const { return _printerType; }
    QCheckBox *autoPrintSwitch() const { return _autoPrintSwitch; }
    SettingsRow *printSettingsRow() const { return _printSettingsRow; }
    QList<SettingsRow *> aboutRows() const { return _aboutRows; }

private:
    // Deletes and recreates the rows, whereas the two refresh methods below keep the widgets and
    // update their values.
    void _rebuild();
    void _refreshThreshold();
    void _refreshPrinter();
    void _submitThreshold();
    void _openPage(const QString &page);
    void _launchUrl(const QString &address);
    QCoro::Task<> _confirmLogout();
    QCoro::Task<> _retryAll();
    QCoro::Task<> _confirmClear();
    void _clearPointers();

    // Created once in the constructor and kept: a rebuild empties and refills its column, but the
    // bar and the scroll page stay.
    BarredScrollPage _page;

    SettingsRow *_tenantRow = nullptr;
    SettingsRow *_emailRow = nullptr;
    SettingsRow *_logoutRow = nullptr;
    // Filled by appending during a rebuild, so this list, _themeButtons and _aboutRows must be
    // emptied before each one.
    QList<QToolButton *> _languageButtons;
    QList<QToolButton *> _themeButtons;
    SettingsRow *_themeRow = nullptr;
    SettingsSyncCard *_sync = nullptr;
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
// inline gives these constants one shared object across all source files that include this header.
inline const QString syncLog = QStringLiteral("sync-log");
inline const QString printSettings = QStringLiteral("print-settings");
inline const QString syncDebug = QStringLiteral("sync-debug");
// The reconciliation screen's route.
inline const QString reconciliationRoute = QStringLiteral("/reconciliation");
} // namespace SettingsPages

} // namespace velmora
