#pragma once

// The units of measure and the conversions between them, in two tabs, with the sheets that add or
// edit a unit and add a conversion. It writes only through the unit and conversion stores.

#include "features/units/data/unit_conversion_repository.h"
#include "features/units/data/unit_repository.h"
#include "shared/widgets/master_grid_frame.h"

#include <optional>
#include <vector>

class QTabBar;

namespace velmora {

class VListStates;
class VSearchBar;

class UnitListScreen : public MasterGridFrame {
    Q_OBJECT
public:
    explicit UnitListScreen(QWidget *parent = nullptr);

    // Index 0 Units, 1 Unit Conversions.
    QTabBar *tabBar() const { return _tabs; }
    VSearchBar *searchBar() const { return _units.search; }
    VListStates *unitStates() const { return _units.states; }
    VListStates *conversionStates() const { return _conversions.states; }
    AdaptiveItemGridBase *unitList() const { return _units.grid; }
    AdaptiveItemGridBase *conversionList() const { return _conversions.grid; }
    std::vector<Unit> shownUnits() const { return _units.items<Unit>(); }
    std::vector<UnitConversion> shownConversions() const { return _conversions.items<UnitConversion>(); }

    // A unit's name in the conversion list: its shown name when the unit list holds it, else its id.
    QString conversionUnitName(const QString &unitId) const;

protected:
    void retranslate() override;
    void refresh() override;
    // The tab is read when the button is pressed.
    void openAddSheet() override;

private:
    void _showAddEditSheet(std::optional<Unit> unit = std::nullopt);
    void _showAddConversionSheet();
    QWidget *_buildUnitTile(const Unit &unit, QWidget *parent);
    QWidget *_buildConversionTile(const UnitConversion &conversion, QWidget *parent);
    std::vector<Unit> _allUnits() const;
    void _refreshConversions();

    QTabBar *_tabs = nullptr;
    MasterGridList _units;
    MasterGridList _conversions;
};

} // namespace velmora
