#pragma once

// Chooses the other party of a return (a supplier, or a customer) from the list it is given, in
// the order given. The sheet rises to half the window and may take up to 85 % of it.
//
//     auto picking = ReturnContactPickerSheet::show(this, suppliers, ctx.text("Select Supplier", "اختر مورد"),
//                                                   ctx.text("No suppliers found", "لا يوجد موردون"));
//     const std::optional<Contact> supplier = co_await picking;

#include "core/db/tables/contacts_table.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>
#include <vector>

namespace velmora {

class ReturnPickList;
class VText;

class ReturnContactPickerSheet : public QWidget {
    Q_OBJECT
public:
    ReturnContactPickerSheet(std::vector<Contact> contacts, const QString &title, const QString &emptyText, QWidget *parent = nullptr);

    static ReturnContactPickerSheet *open(QWidget *context, std::vector<Contact> contacts, const QString &title, const QString &emptyText);
    // None when the sheet is closed without a choice.
    static QCoro::Task<std::optional<Contact>> show(QWidget *context, std::vector<Contact> contacts, QString title, QString emptyText);

    ReturnPickList *list() const { return _list; }
    VText *emptyText() const { return _empty; }
    void choose(int index);

private:
    std::vector<Contact> _contacts;
    ReturnPickList *_list;
    VText *_empty;
};

} // namespace velmora
