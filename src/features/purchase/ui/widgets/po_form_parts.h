#pragma once

// Parts of the purchase order form: the day picker of its two dates and the supplier picker.

#include "core/db/query_executor.h"
#include "core/db/tables/contacts_table.h"

#include <QCoroTask>
#include <QDate>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QCalendarWidget;

namespace velmora {

class ContactRepository;
class ReturnPickList;
class VSearchBar;
class VText;

// A day between `first` and `last` under a caption, starting at `initial` (brought inside the
// range when it lies outside it); none when cancelled.
class PurchaseDateDialog : public QWidget {
    Q_OBJECT
public:
    PurchaseDateDialog(QDate initial, QDate first, QDate last, QString helpText, bool rtl, QWidget *parent = nullptr);
    static QCoro::Task<std::optional<QDate>> show(QWidget *context, QDate initial, QDate first, QDate last, QString helpText);

    QCalendarWidget *calendar() const { return _calendar; }
    void confirm();

private:
    QCalendarWidget *_calendar;
};

// The suppliers whose name, phone or e-mail holds the search, by name, live; a row ends the sheet
// with its contact.
class PoSupplierPickerSheet : public QWidget {
    Q_OBJECT
public:
    PoSupplierPickerSheet(std::shared_ptr<ContactRepository> contacts, bool rtl, QWidget *parent = nullptr);
    static QCoro::Task<std::optional<Contact>> show(QWidget *context, std::shared_ptr<ContactRepository> contacts);

    VSearchBar *searchBar() const { return _search; }
    ReturnPickList *list() const { return _list; }
    VText *emptyText() const { return _empty; }
    const std::vector<Contact> &suppliers() const { return _suppliers; }
    bool hasArrived() const { return _arrived; }
    void _setSearch(QString text);
    void choose(int index);

private:
    void _watch();
    std::shared_ptr<ContactRepository> _contacts;
    QString _searchText;
    WatchSubscription _subscription;
    std::vector<Contact> _suppliers;
    bool _arrived = false;
    VSearchBar *_search;
    QWidget *_ring;
    ReturnPickList *_list;
    VText *_empty;
};

} // namespace velmora
