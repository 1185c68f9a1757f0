#pragma once

// The sheet that adds a warehouse or edits one: the Arabic and the English name, the code, the
// address and the phone. A refused save keeps the sheet open with what was typed.

#include "features/warehouses/data/warehouse_repository.h"
#include "shared/widgets/record_form_sheet.h"

#include <QCoroTask>
#include <QWidget>

#include <memory>
#include <optional>

namespace velmora {

class VTextField;

class WarehouseFormSheet : public RecordFormSheet<Warehouse, WarehouseRepository> {
    Q_OBJECT
public:
    WarehouseFormSheet(std::optional<Warehouse> warehouse, std::shared_ptr<WarehouseRepository> repository,
                       QWidget *parent = nullptr);

    // Opens the sheet over the window of `context`.
    static WarehouseFormSheet *open(QWidget *context, std::optional<Warehouse> warehouse,
                                    std::shared_ptr<WarehouseRepository> repository);

    QString title() const;
    VTextField *nameEnField() const { return _nameEn; }
    VTextField *codeField() const { return _code; }
    VTextField *addressField() const { return _address; }
    VTextField *phoneField() const { return _phone; }

    // What "Save" does.
    QCoro::Task<void> save();

private:
    VTextField *_nameEn = nullptr;
    VTextField *_code = nullptr;
    VTextField *_address = nullptr;
    VTextField *_phone = nullptr;
};

} // namespace velmora
