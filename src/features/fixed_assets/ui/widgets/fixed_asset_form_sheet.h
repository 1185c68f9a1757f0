#pragma once

// The sheet that adds a fixed asset or edits one. On an edit the purchase date and price are fixed,
// and a useful life or salvage value left as shown keeps the stored figure exactly (18 months stay
// 18 months, 1500.75 stays 1500.75) rather than the whole years and the rounded amount shown.
// Save closes it at once; the repository writes afterwards and the list shows the result.

#include "features/fixed_assets/data/fixed_asset_repository.h"
#include "shared/widgets/record_form_sheet.h"

#include <QWidget>

#include <memory>
#include <optional>

namespace velmora {

class DatePickField;
class VButton;
class VDropdownField;
class VText;
class VTextField;

class FixedAssetFormSheet : public RecordFormSheet<FixedAssetModel, FixedAssetRepository> {
    Q_OBJECT
public:
    FixedAssetFormSheet(std::optional<FixedAssetModel> asset, std::shared_ptr<FixedAssetRepository> repository,
                        QWidget *parent = nullptr);

    static FixedAssetFormSheet *open(QWidget *context, std::optional<FixedAssetModel> asset,
                                     std::shared_ptr<FixedAssetRepository> repository);

    QString title() const;
    VTextField *nameArField() const { return _nameAr; }
    DatePickField *purchaseDateField() const { return _purchaseDate; }
    VTextField *priceField() const { return _price; }
    VDropdownField *methodField() const { return _method; }
    VTextField *usefulLifeField() const { return _years; }
    VTextField *salvageField() const { return _salvage; }
    VTextField *locationField() const { return _location; }
    VTextField *notesField() const { return _notes; }

    // What "Save" does; false when a check failed and the sheet stays open.
    bool save();

private:
    std::optional<double> _priceValue() const;

    QDateTime _purchaseAt;
    QString _shownYears;
    QString _shownSalvage;
    DatePickField *_purchaseDate = nullptr;
    VTextField *_price = nullptr;
    VDropdownField *_method = nullptr;
    VTextField *_years = nullptr;
    VTextField *_salvage = nullptr;
    VTextField *_location = nullptr;
    VTextField *_notes = nullptr;
};

// "Straight Line" / "القسط الثابت", "Declining Balance" / "القسط المتناقص".
QString depreciationMethodLabel(const QWidget *context, DepreciationMethod method);

} // namespace velmora
