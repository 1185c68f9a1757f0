#pragma once

// How a list screen lays out its rows, remembered per screen across restarts.

#include "shared/filters/notifier_family.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace velmora {

// In declaration order; menus list the modes in this order.
enum class ListViewMode { list, grid2, grid3, kanban, compact };

const QList<ListViewMode> &allListViewModes();
// The text stored in the preferences: the value's name ("grid2").
QString listViewModeStorageKey(ListViewMode mode);
// "ListViewMode." + name.
QString listViewModeText(ListViewMode mode);
QString listViewModeLabelAr(ListViewMode mode);
QString listViewModeLabelEn(ListViewMode mode);
// The mode's icon as the code point other builds of the program know it by.
int listViewModeIconCodePoint(ListViewMode mode);
// The glyph of the embedded Material icon font drawn for the mode.
QChar listViewModeGlyph(ListViewMode mode);
// The mode whose storage key equals the text exactly; anything else (other letter case, a foreign
// value, nothing) gives list.
ListViewMode listViewModeFromStorageKey(const std::optional<QString> &text);

// The mode of one screen. Starts as list and reads the stored mode at once.
class ListViewModeController : public StateNotifier<ListViewMode>,
                               public std::enable_shared_from_this<ListViewModeController> {
public:
    static inline const QString preferencePrefix = QStringLiteral("list_view_mode.");

    // Makes the holder and starts reading the stored mode.
    static std::shared_ptr<ListViewModeController> create(QString screenKey);
    explicit ListViewModeController(QString screenKey);
    // For a screen that kept its mode under a preference of its own before the lists shared one
    // naming: its stored choice must still be found.
    ListViewModeController(QString screenKey, QString prefsKey);

    const QString &screenKey() const { return _screenKey; }
    const QString &prefsKey() const { return _prefsKey; }
    // True once the stored mode has been read (or the read failed).
    bool isLoaded() const { return _loaded; }

    // Shows the mode at once, then stores it. A failed write keeps the mode for this run.
    QCoro::Task<void> setMode(ListViewMode mode);

protected:
    // Reads the stored mode; whoever makes the holder starts it once.
    QCoro::Task<void> _load();

private:
    QString _screenKey;
    QString _prefsKey;
    bool _loaded = false;
    // A mode chosen before the stored one was read wins over it.
    bool _chosen = false;
};

// One holder per screen key, kept for the life of the scope.
inline const NotifierProviderFamily<ListViewModeController> listViewModeProvider{
    "listViewModeProvider", [](Ref &, QString screenKey) { return ListViewModeController::create(screenKey); }};

} // namespace velmora
