#pragma once

// The sheet that adds a conversion between two different units with a factor above 0; it never
// edits one.

#include "features/units/data/unit_conversion_repository.h"
#include "shared/widgets/record_form_sheet.h"

#include <QCoroTask>
#include <QWidget>

#include <memory>
#include <vector>

namespace velmora {

class VDropdownField;
class VTextField;

class UnitConversionSheet : public RecordFormSheet<UnitConversion, UnitConversionRepository> {
    Q_OBJECT
public:
    // Offers the given units in both pickers. The context gives the language and the theme.
    UnitConversionSheet(std::vector<Unit> units, std::shared_ptr<UnitConversionRepository> repository,
                        const QWidget *context);

    static UnitConversionSheet *open(QWidget *context, std::vector<Unit> units,
                                     std::shared_ptr<UnitConversionRepository> repository);

    VDropdownField *fromPicker() const { return _from; }
    VDropdownField *toPicker() const { return _to; }
    VTextField *factorField() const { return _factor; }

    // Checks both pickers and the factor and stores the conversion; the sheet closes with
    // "Unit conversion saved" once it is stored, and stays open with the error when it fails.
    QCoro::Task<void> save();

private:
    VDropdownField *_from = nullptr;
    VDropdownField *_to = nullptr;
    VTextField *_factor = nullptr;
};

} // namespace velmora
