/*
 * Builds a sheet from a list of contacts and reports the one picked. The constructor keeps the
 * contacts in _contacts and makes a row for each, numbered by its position there. A pick reaches
 * choose() as such a position, and the contact is looked up by it. open() raises a new sheet and
 * returns it; show() does the same but returns a task that yields the choice.
 */
#include "features/returns/ui/widgets/return_contact_picker_sheet.h"

#include "features/returns/ui/widgets/return_picker_parts.h"
#include "shared/extensions/responsive_context.h"

#include <QVBoxLayout>

namespace velmora {

ReturnContactPickerSheet::ReturnContactPickerSheet(std::vector<Contact> contacts, const QString &title, const QString &emptyText,
                                                   QWidget *parent)
    : QWidget(parent), _contacts(std::move(contacts))
{
    setObjectName(QStringLiteral("returnContactPicker"));
    QVBoxLayout *column = ReturnPicker::column(this);
    column->addWidget(ReturnPicker::heading(this, title, 600, "returnContactPickerTitle"));
    _empty = ReturnPicker::emptyFace(this, emptyText, "returnContactPickerEmpty");
    column->addWidget(_empty, 1);

    _list = new ReturnPickList(this);
    _list->setObjectName(QStringLiteral("returnContactPickerList"));
    std::vector<ReturnPickRow> rows;
    rows.reserve(_contacts.size());
    // Read from the member, because the constructor's argument has been moved from by now. A
    // contact without a phone gets an empty second text.
    for (size_t i = 0; i < _contacts.size(); ++i)
        rows.push_back({_contacts[i].name, _contacts[i].phone.value_or(QString()), int(i)});
    column->addWidget(_list, 1);
    connect(_list, &ReturnPickList::picked, this, &ReturnContactPickerSheet::choose);
    ReturnPicker::showRows(_list, _empty, std::move(rows));
}

ReturnContactPickerSheet *ReturnContactPickerSheet::open(QWidget *context, std::vector<Contact> contacts, const QString &title,
                                                         const QString &emptyText)
{
    auto *sheet = new ReturnContactPickerSheet(std::move(contacts), title, emptyText);
    ReturnPicker::rise(context, sheet, ReturnPicker::Height::half);
    return sheet;
}

QCoro::Task<std::optional<Contact>> ReturnContactPickerSheet::show(QWidget *context, std::vector<Contact> contacts, QString title,
                                                                   QString emptyText)
{
    // Not a coroutine itself: the sheet is already opened when show() returns its task.
    return ReturnPicker::awaitChoice<Contact>(open(context, std::move(contacts), title, emptyText));
}

void ReturnContactPickerSheet::choose(int index)
{
    ReturnPicker::finish(this, _contacts, index);
}

} // namespace velmora
