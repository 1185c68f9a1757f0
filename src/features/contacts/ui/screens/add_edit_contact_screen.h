#pragma once

// One form to create a contact or to change one: its name (the one required field), phone,
// e-mail, address, tax number, its types and its opening balance. Opened with an id it loads that
// contact once and saves over it; an id no contact has leaves the form empty and a save creates
// one. A successful save closes the form.

#include "core/db/tables/contacts_table.h"
#include "shared/widgets/form_page_frame.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class QCheckBox;

namespace velmora {

class VTextController;
class VTextField;

class AddEditContactScreen : public FormPageFrame {
    Q_OBJECT
public:
    explicit AddEditContactScreen(std::optional<QString> contactId = std::nullopt, QWidget *parent = nullptr);

    VTextField *nameField() const { return _name; }
    VTextField *phoneField() const { return _phone; }
    VTextField *emailField() const { return _email; }
    VTextField *addressField() const { return _address; }
    VTextField *taxNumberField() const { return _taxNumber; }
    VTextField *balanceField() const { return _balance; }
    QCheckBox *customerBox() const { return _customer; }
    QCheckBox *supplierBox() const { return _supplier; }
    QCheckBox *employeeBox() const { return _employee; }
    bool hasLoaded() const { return _loaded.has_value(); }

    QCoro::Task<void> save() override;

private:
    QCoro::Task<void> _load(QString id);

    std::optional<QString> _contactId;
    std::optional<Contact> _loaded;
    VTextField *_name = nullptr;
    VTextField *_phone = nullptr;
    VTextField *_email = nullptr;
    VTextField *_address = nullptr;
    VTextField *_taxNumber = nullptr;
    VTextField *_balance = nullptr;
    QCheckBox *_customer = nullptr;
    QCheckBox *_supplier = nullptr;
    QCheckBox *_employee = nullptr;
};

} // namespace velmora
