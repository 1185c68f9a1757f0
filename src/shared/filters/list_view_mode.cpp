/*
 * Describes the list layouts in one table and keeps a screen's choice in the preferences. A
 * controller begins at list, and create() starts a read that replaces it with the stored mode;
 * setMode() changes the state first and writes afterwards. The two coroutines share a flag, so a
 * choice made while the read is pending is not overwritten by it.
 */
#include "shared/filters/list_view_mode.h"

#include "core/platform/preference_store.h"

namespace velmora {

namespace {

struct ModeInfo {
    ListViewMode mode;
    const char *name;
    const char *labelAr;
    const char *labelEn;
    int codePoint;
    char16_t glyph; // Material icon font: view_list, grid_view, view_comfy, view_column, view_headline
};

// Rows stand in the enum's declaration order because info() uses the mode's number as the index:
// grid3 is 2 and must be the third row.
const ModeInfo kModes[] = {
    {ListViewMode::list, "list", "قائمة", "List", 0xF48F, 0xE8EF},
    {ListViewMode::grid2, "grid2", "شبكة (٢)", "Grid (2)", 0xF0D7, 0xE9B0},
    {ListViewMode::grid3, "grid3", "شبكة (٣)", "Grid (3)", 0xEE80, 0xE42A},
    {ListViewMode::kanban, "kanban", "كانبان", "Kanban", 0xF492, 0xE8EC},
    {ListViewMode::compact, "compact", "مضغوط", "Compact", 0xF498, 0xE8EE},
};

const ModeInfo &info(ListViewMode mode)
{
    return kModes[static_cast<int>(mode)];
}

} // namespace

const QList<ListViewMode> &allListViewModes()
{
    static const QList<ListViewMode> all{ListViewMode::list, ListViewMode::grid2, ListViewMode::grid3,
                                         ListViewMode::kanban, ListViewMode::compact};
    return all;
}

QString listViewModeStorageKey(ListViewMode mode)
{
    // This name is what gets saved, so changing one in the table makes choices saved under the old
    // name come back as list.
    return QString::fromUtf8(info(mode).name);
}

QString listViewModeText(ListViewMode mode)
{
    return QStringLiteral("ListViewMode.") + listViewModeStorageKey(mode);
}

QString listViewModeLabelAr(ListViewMode mode)
{
    return QString::fromUtf8(info(mode).labelAr);
}

QString listViewModeLabelEn(ListViewMode mode)
{
    return QString::fromUtf8(info(mode).labelEn);
}

int listViewModeIconCodePoint(ListViewMode mode)
{
    return info(mode).codePoint;
}

QChar listViewModeGlyph(ListViewMode mode)
{
    return QChar(info(mode).glyph);
}

ListViewMode listViewModeFromStorageKey(const std::optional<QString> &text)
{
    if (!text)
        return ListViewMode::list;
    for (const auto &m : kModes) {
        if (*text == QLatin1String(m.name))
            return m.mode;
    }
    return ListViewMode::list;
}

std::shared_ptr<ListViewModeController> ListViewModeController::create(QString screenKey)
{
    // _load() needs shared_from_this(), which works only once a shared_ptr owns the object, so the
    // read starts here and not in the constructor.
    auto controller = std::make_shared<ListViewModeController>(std::move(screenKey));
    controller->_load(); // runs on by itself
    return controller;
}

ListViewModeController::ListViewModeController(QString screenKey)
    : ListViewModeController(screenKey, preferencePrefix + screenKey)
{
}

ListViewModeController::ListViewModeController(QString screenKey, QString prefsKey)
    : StateNotifier<ListViewMode>(ListViewMode::list), _screenKey(std::move(screenKey)), _prefsKey(std::move(prefsKey))
{
}

QCoro::Task<void> ListViewModeController::setMode(ListViewMode mode)
{
    // Keeps the controller alive until the write ends, even if its other owners let go meanwhile.
    auto self = shared_from_this();
    // Set before the first suspension, so a read that finishes later leaves this choice alone.
    _chosen = true;
    setState(mode);
    try {
        auto write = PreferenceStore::instance().setString(prefsKey(), listViewModeStorageKey(mode));
        co_await write;
    } catch (...) {
        // The mode stays for this run.
    }
}

QCoro::Task<void> ListViewModeController::_load()
{
    auto self = shared_from_this();
    std::optional<QString> stored;
    try {
        auto read = PreferenceStore::instance().getString(prefsKey());
        stored = co_await read;
    } catch (...) {
        stored.reset();
    }
    // Set before setState(), so listeners it calls already find isLoaded() true.
    _loaded = true;
    if (!_chosen)
        setState(listViewModeFromStorageKey(stored));
}

} // namespace velmora
