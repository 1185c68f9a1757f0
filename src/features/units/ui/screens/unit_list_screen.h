#pragma once

// The units of measure and the conversions between them, in two tabs, with the sheets that add or
// edit a unit and add a conversion. It writes only through the unit and conversion stores.

#include "features/units/data/unit_conversion_repository.h"
#include "features/units/data/unit_repository.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>
#include <vector>

class QStackedWidget;
class QTabBar;

namespace velmora {

class AdaptiveItemGridBase;
class PageAppBar;
class ProviderScope;
class VEmptyState;
class VFloatingButton;
class VListStates;
class VSearchBar;

class UnitListScreen : public QWidget {
    Q_OBJECT
public:
    explicit UnitListScreen(QWidget *parent = nullptr);

    PageAppBar *appBar() const { return _bar; }
    // Index 0 Units, 1 Unit Conversions.
    QTabBar *tabBar() const { return _tabs; }
    VFloatingButton *addButton() const { return _add; }
    VSearchBar *searchBar() const { return _search; }
    VListStates *unitStates() const { return _unitStates; }
    VListStates *conversionStates() const { return _conversionStates; }
    AdaptiveItemGridBase *unitList() const { return _unitGrid; }
    AdaptiveItemGridBase *conversionList() const { return _conversionGrid; }
    std::vector<Unit> shownUnits() const;
    std::vector<UnitConversion> shownConversions() const;

    // A unit's name in the conversion list: its shown name when the unit list holds it, else its id.
    QString conversionUnitName(const QString &unitId) const;

private:
    void _onAdd();
    void _showAddEditSheet(std::optional<Unit> unit = std::nullopt);
    void _showAddConversionSheet();
    QCoro::Task<void> _confirmDelete(Unit unit);
    QCoro::Task<void> _confirmDeleteConversion(UnitConversion conversion);
    QWidget *_buildUnitTile(const Unit &unit, QWidget *parent);
    QWidget *_buildConversionTile(const UnitConversion &conversion, QWidget *parent);
    void _retranslate();
    void _refreshUnits();
    void _refreshConversions();
    std::vector<Unit> _units() const;

    ProviderScope *_scope;
    PageAppBar *_bar = nullptr;
    QTabBar *_tabs = nullptr;
    QStackedWidget *_pages = nullptr;
    VSearchBar *_search = nullptr;
    VListStates *_unitStates = nullptr;
    AdaptiveItemGridBase *_unitGrid = nullptr;
    VEmptyState *_unitsEmpty = nullptr;
    VListStates *_conversionStates = nullptr;
    AdaptiveItemGridBase *_conversionGrid = nullptr;
    VEmptyState *_conversionsEmpty = nullptr;
    VFloatingButton *_add = nullptr;
};

} // namespace velmora
