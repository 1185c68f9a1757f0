#pragma once

// A contact picked from a searchable sheet: the customers of a quick receipt, the suppliers of a
// quick payment, or every contact of a journal entry. The list follows the contacts table live;
// each change of the search text runs the query again.
//
//     auto picking = ContactPickerSheet::show(this, ContactType::customer,
//         {ctx.text("Select Customer", "اختر عميل"), ctx.text("No customers found", "لا يوجد عملاء")});
//     const std::optional<Contact> contact = co_await picking;

#include "core/db/query_executor.h"
#include "core/db/tables/contacts_table.h"
#include "shared/widgets/picker_sheet_of.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

namespace velmora {

// The letter of a contact's round badge: the name's first character in upper case, "?" without one.
QString contactAvatarLetter(const QString &name);

class ContactSheetModel : public PickerRowsModel<Contact> {
    Q_OBJECT
public:
    enum Role { PhoneRole = Qt::UserRole + 1, LetterRole };
    using PickerRowsModel<Contact>::PickerRowsModel;
    void setContacts(std::vector<Contact> contacts) { setRows(std::move(contacts)); }
    const std::vector<Contact> &contacts() const { return rows(); }

protected:
    QVariant _valueOf(const Contact &contact, int role) const override;
};

class ContactPickerSheet : public PickerSheetOf<Contact> {
    Q_OBJECT
public:
    struct Texts {
        QString title;
        QString empty;
    };

    // `type` is one of ContactType's keys, or none for every contact.
    ContactPickerSheet(std::optional<QString> type, Texts texts, QWidget *parent = nullptr);
    ~ContactPickerSheet() override;

    static QCoro::Task<std::optional<Contact>> show(QWidget *context, std::optional<QString> type, Texts texts);

    QStringList listedNames() const;

protected:
    void query(const QString &text) override;

private:
    std::optional<QString> _type;
};

} // namespace velmora
