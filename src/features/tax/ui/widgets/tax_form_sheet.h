#pragma once

// The sheet that adds a tax or edits one: names, rate, type and the default flag.

#include "features/tax/data/tax_repository.h"
#include "shared/widgets/named_record_sheet.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;

namespace velmora {

class VChip;
class VTextField;

class TaxFormSheet : public NamedRecordSheet<TaxFormSheet, TaxConfig, TaxRepository> {
    Q_OBJECT
public:
    // The context gives the language and the theme; it is not the sheet's parent.
    TaxFormSheet(std::optional<TaxConfig> tax, std::shared_ptr<TaxRepository> repository, const QWidget *context);

    VTextField *rateField() const { return _rate; }
    VChip *exclusiveChip() const { return _exclusive; }
    VChip *inclusiveChip() const { return _inclusive; }
    QCheckBox *defaultSwitch() const { return _default; }
    TaxType selectedType() const { return _type; }
    void selectType(TaxType type);

private:
    std::function<QCoro::Task<void>()> _write() override;

    TaxType _type = TaxType::exclusive;
    VTextField *_rate = nullptr;
    VChip *_exclusive = nullptr;
    VChip *_inclusive = nullptr;
    QCheckBox *_default = nullptr;
};

} // namespace velmora
