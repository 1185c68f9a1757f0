#pragma once

// The sheet that adds a unit or edits one: its name, Arabic name and short name.

#include "features/units/data/unit_repository.h"
#include "shared/widgets/record_form_sheet.h"

#include <QCoroTask>
#include <QWidget>

#include <memory>
#include <optional>

namespace velmora {

class VTextField;

class UnitFormSheet : public RecordFormSheet<Unit, UnitRepository> {
    Q_OBJECT
public:
    // The context gives the language and the theme; it is not the sheet's parent.
    UnitFormSheet(std::optional<Unit> unit, std::shared_ptr<UnitRepository> repository, const QWidget *context);

    static UnitFormSheet *open(QWidget *context, std::optional<Unit> unit, std::shared_ptr<UnitRepository> repository);

    QString title() const;
    VTextField *shortNameField() const { return _shortName; }

    // Checks the name and writes; the sheet closes once the write is stored and stays open with
    // the error when it fails. An emptied Arabic or short name keeps the stored one.
    QCoro::Task<void> save();

private:
    VTextField *_shortName = nullptr;
};

} // namespace velmora
