/*
 * Shows units and their conversions as two tabbed lists on the shared grid frame. The constructor
 * registers each list with the function that builds its tiles; refresh() and _refreshConversions()
 * then read the latest snapshots from the scope and pass them on with show(). A change to the
 * units redraws both lists, a change to the conversions only the second. Sheets and delete buttons
 * are given the repositories, and what they write comes back through the watched providers, so no
 * code here edits the lists by hand.
 */
#include "features/units/ui/screens/unit_list_screen.h"

#include "core/db/stream_notifier.h"
#include "core/router/ui/screen_registrations.h"
#include "features/units/data/unit_l10n.h"
#include "features/units/providers/unit_form.h"
#include "features/units/providers/unit_providers.h"
#include "features/units/ui/widgets/unit_conversion_sheet.h"
#include "features/units/ui/widgets/unit_form_sheet.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_list_tile.h"
#include "shared/widgets/v_status_badge.h"
#include "shared/widgets/v_toast.h"

#include <QTabBar>

namespace velmora {

namespace {

constexpr MaterialIcon kRuler{0xe41c};
constexpr MaterialIcon kSwap{0xe8d4};

using ConversionsNotifier = StreamNotifier<std::vector<UnitConversion>>;

// Kept once made, so the conversion tab opens at once the next time.
const StateNotifierProvider<ConversionsNotifier> _unitConversionsProvider{
    "_unitConversionsProvider", [](Ref &ref) {
        // The watch function below keeps a copy of this shared pointer, so the repository is still
        // there whenever the notifier subscribes.
        auto repository = ref.read(unitConversionRepositoryProvider);
        return ConversionsNotifier::create(
            [repository](std::function<void(std::vector<UnitConversion>)> onData, WatchErrorHandler onError) {
                return repository->watchAll(std::move(onData), std::move(onError));
            });
    }};

// Not used by name below: constructing this object is what ties the screen to its path.
const ScreenAt<UnitListScreen> unitScreens{"/units"};

} // namespace

UnitListScreen::UnitListScreen(QWidget *parent) : MasterGridFrame("units", "unitAdd", parent)
{
    _tabs = addTabs("unitTabs", 2);
    _units = addList<Unit>({.key = "units",
                            .name = "unitList",
                            .emptyIcon = kRuler,
                            .searchName = "unitSearch",
                            .onSearch = searchInto(unitSearchProvider)},
                           [this](const Unit &unit, QWidget *parent) { return _buildUnitTile(unit, parent); });
    // The second empty text of this list is a hint, not the caption of an add action as in the
    // unit list, hence emptyAdds off and emptySubtitle on.
    _conversions = addList<UnitConversion>(
        {.key = "unit_conversions", .name = "conversionList", .emptyIcon = kSwap, .emptyAdds = false, .emptySubtitle = true, .topPadding = 12},
        [this](const UnitConversion &conversion, QWidget *parent) { return _buildConversionTile(conversion, parent); });

    // Conversions are captioned with the units' names: the units' list refreshes both.
    refreshOn(unitListProvider);
    // Without a scope nothing is watched, and refresh() gives the lists default snapshots instead.
    // The whileAlive wrapper keeps a late notification from calling into a destroyed screen.
    if (scope())
        scope()->watch(this, _unitConversionsProvider, whileAlive(this, [this](const StreamSnapshot<std::vector<UnitConversion>> &) {
            _refreshConversions();
        }));
    // Comes last because retranslate() and refresh() use the tabs and both lists; _tabs is null
    // until the lines above have run.
    start();
}

std::vector<Unit> UnitListScreen::_allUnits() const
{
    if (!scope())
        return {};
    const auto snapshot = scope()->read(unitListProvider);
    // A snapshot without data, as before the first rows arrive, counts as no units. Conversion
    // tiles then show ids, and the add-conversion sheet does not open.
    return snapshot.data.value_or(std::vector<Unit>{});
}

void UnitListScreen::retranslate()
{
    const ResponsiveContext ctx(this);
    applyTexts({.title = ctx.text(QStringLiteral("Units"), QStringLiteral("الوحدات")), .add = ctx.text(QStringLiteral("Add"), QStringLiteral("إضافة"))});
    _tabs->setTabText(0, ctx.text(QStringLiteral("Units"), QStringLiteral("الوحدات")));
    _tabs->setTabText(1, ctx.text(QStringLiteral("Unit Conversions"), QStringLiteral("تحويلات الوحدات")));
    // The second text is the caption of the empty list's add action, so it names what
    // openAddSheet() would add on this tab.
    _units.setEmptyTexts(ctx.text(QStringLiteral("No units found"), QStringLiteral("لا توجد وحدات")),
                         ctx.text(QStringLiteral("Add Unit"), QStringLiteral("إضافة وحدة")));
    _conversions.setEmptyTexts(ctx.text(QStringLiteral("Unit Conversions"), QStringLiteral("تحويلات الوحدات")),
                               ctx.text(QStringLiteral("Allow selling in alternative units"), QStringLiteral("السماح بالبيع بوحدات بديلة")));
}

void UnitListScreen::refresh()
{
    // This override serves the first build as well as later changes to the units. Conversions
    // follow because their titles are made from the unit names when the tiles are built.
    _units.show(scope() ? scope()->read(unitListProvider) : StreamSnapshot<std::vector<Unit>>{}, errorPrefix());
    _refreshConversions();
}

void UnitListScreen::_refreshConversions()
{
    _conversions.show(scope() ? scope()->read(_unitConversionsProvider) : StreamSnapshot<std::vector<UnitConversion>>{},
                      errorPrefix());
}

QWidget *UnitListScreen::_buildUnitTile(const Unit &unit, QWidget *parent)
{
    const ResponsiveContext ctx(this);
    const QString shortName = unit.shortName.value_or(QString());
    // The tap and the edit button each capture their own copy of the unit, since the reference
    // passed in need not last until the press. The sheet therefore opens with the values the tile
    // was built from.
    auto *tile = new VListTile({.icon = kRuler, .title = UnitL10n::localizedName(unit, ctx.isRtl()), .subtitle = shortName,
                                .onTap = whileAlive(this, [this, unit] { _showAddEditSheet(unit); })},
                               parent);
    tile->setObjectName(QStringLiteral("unitTile:") + unit.id);
    // A missing short name was turned into an empty string above, so missing and empty alike give
    // no badge.
    if (!shortName.isEmpty()) {
        auto *badge = new VStatusBadge(shortName, {.variant = VBadgeVariant::info});
        badge->setObjectName(QStringLiteral("unitShortBadge"));
        tile->addTrailing(badge);
    }
    tile->addTrailing(editButton("unitEdit", whileAlive(this, [this, unit] { _showAddEditSheet(unit); })));
    // Only the id is handed over; the button gets the repository's provider and not the repository
    // itself.
    tile->addTrailing(removeButton("unitDelete",
                                   {.question = {"Are you sure you want to delete this unit?", "هل أنت متأكد من حذف هذه الوحدة؟"},
                                    .done = {"Unit deleted", "تم حذف الوحدة"}},
                                   unitRepositoryProvider, unit.id));
    return tile;
}

QString UnitListScreen::conversionUnitName(const QString &unitId) const
{
    const ResponsiveContext ctx(this);
    // The vector is returned by value and lives until the loop ends, so the reference stays valid
    // while the name is made.
    for (const Unit &unit : _allUnits()) {
        if (unit.id == unitId)
            return UnitL10n::localizedName(unit, ctx.isRtl());
    }
    return unitId;
}

// In English, a conversion from piece to box with the factor 12 gets the title "piece  ->  box"
// and the subtitle "Conversion Factor: 12.0". The tile has no onTap and no edit button: a
// conversion can be deleted here but not changed.
QWidget *UnitListScreen::_buildConversionTile(const UnitConversion &conversion, QWidget *parent)
{
    const ResponsiveContext ctx(this);
    const QString title = conversionUnitName(conversion.fromUnitId) + QStringLiteral("  ->  ")
                          + conversionUnitName(conversion.toUnitId);
    const QString subtitle = ctx.text(QStringLiteral("Conversion Factor"), QStringLiteral("معامل التحويل"))
                             + QStringLiteral(": ") + UnitForm::factorText(conversion.conversionFactor);
    auto *tile = new VListTile({.icon = kSwap, .title = title, .subtitle = subtitle}, parent);
    // The integer id is written in decimal, so each conversion's tile has a name of its own.
    tile->setObjectName(QStringLiteral("conversionTile:") + QString::number(conversion.id));
    tile->addTrailing(removeButton("conversionDelete",
                                   {.question = {"Are you sure you want to delete this conversion?", "هل أنت متأكد من حذف هذا التحويل؟"},
                                    .done = {"Unit conversion deleted", "تم حذف تحويل الوحدات"}},
                                   unitConversionRepositoryProvider, conversion.id));
    return tile;
}

void UnitListScreen::openAddSheet()
{
    // The test is for the conversion tab only; any other index opens the unit sheet, with no unit
    // given and so for a new one.
    if (_tabs->currentIndex() == 1)
        _showAddConversionSheet();
    else
        _showAddEditSheet();
}

void UnitListScreen::_showAddEditSheet(std::optional<Unit> unit)
{
    if (!scope())
        return;
    // The unit is moved into the sheet, which works on its own copy from here on.
    UnitFormSheet::open(this, std::move(unit), scope()->read(unitRepositoryProvider));
}

void UnitListScreen::_showAddConversionSheet()
{
    if (!scope())
        return;
    // The units the list holds now, narrowed by its search.
    std::vector<Unit> units = _allUnits();
    // A conversion needs two different units, so with fewer the sheet could never be saved and a
    // message appears instead. The count is of the searched list: a search that leaves one unit
    // out of ten stops here too.
    if (units.size() < 2) {
        VToast::show(this, ResponsiveContext(this).text(QStringLiteral("No units found"), QStringLiteral("لا توجد وحدات")));
        return;
    }
    UnitConversionSheet::open(this, std::move(units), scope()->read(unitConversionRepositoryProvider));
}

} // namespace velmora
