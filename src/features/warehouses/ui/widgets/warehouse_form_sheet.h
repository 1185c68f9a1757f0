#pragma once

// The sheet that adds a warehouse or edits one: the Arabic and the English name, the code, the
// address and the phone. A refused save keeps the sheet open with what was typed.

#include "features/warehouses/data/warehouse_repository.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace velmora {

class VButton;
class VText;
class VTextField;

class WarehouseFormSheet : public QWidget {
    Q_OBJECT
public:
    WarehouseFormSheet(std::optional<Warehouse> warehouse, std::shared_ptr<WarehouseRepository> repository,
                       QWidget *parent = nullptr);

    // Opens the sheet over the window of `context`.
    static WarehouseFormSheet *open(QWidget *context, std::optional<Warehouse> warehouse,
                                    std::shared_ptr<WarehouseRepository> repository);

    bool isEditing() const { return _warehouse.has_value(); }
    QString title() const;
    VTextField *nameField() const { return _name; }
    VTextField *nameEnField() const { return _nameEn; }
    VTextField *codeField() const { return _code; }
    VTextField *addressField() const { return _address; }
    VTextField *phoneField() const { return _phone; }
    VButton *saveButton() const { return _save; }
    bool isSaving() const { return _saving; }

    // What "Save" does.
    QCoro::Task<void> save();

private:
    std::optional<Warehouse> _warehouse;
    std::shared_ptr<WarehouseRepository> _repository;
    bool _saving = false;

    VText *_title = nullptr;
    VTextField *_name = nullptr;
    VTextField *_nameEn = nullptr;
    VTextField *_code = nullptr;
    VTextField *_address = nullptr;
    VTextField *_phone = nullptr;
    VButton *_save = nullptr;
};

} // namespace velmora
