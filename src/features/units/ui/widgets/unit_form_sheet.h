#pragma once

// The sheet that adds a unit or edits one: its name, Arabic name and short name.

#include "features/units/data/unit_repository.h"
#include "shared/widgets/named_record_sheet.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class VTextField;

class UnitFormSheet : public NamedRecordSheet<UnitFormSheet, Unit, UnitRepository> {
    Q_OBJECT
public:
    // The context gives the language and the theme; it is not the sheet's parent.
    UnitFormSheet(std::optional<Unit> unit, std::shared_ptr<UnitRepository> repository, const QWidget *context);

    VTextField *shortNameField() const { return _shortName; }

private:
    // An emptied Arabic or short name keeps the stored one.
    std::function<QCoro::Task<void>()> _write() override;

    VTextField *_shortName = nullptr;
};

} // namespace velmora
