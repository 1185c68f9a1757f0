#pragma once

// The supplier payment form's pickers: the supplier picker (a search over the contacts flagged as
// suppliers) and the day's calendar.

#include "core/db/query_executor.h"
#include "core/db/tables/contacts_table.h"
#include "shared/widgets/day_picker_dialog.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QStackedWidget;

namespace velmora {

template <typename T> class AdaptiveItemGrid;
class ContactRepository;
class VSearchBar;
class VText;

// The supplier picker of the form: a search over the contacts flagged as suppliers, one row per
// supplier; closes with the contact tapped.
class SupplierPickerSheet : public QWidget {
    Q_OBJECT
public:
    explicit SupplierPickerSheet(std::shared_ptr<ContactRepository> contacts, QWidget *parent = nullptr);

    VSearchBar *searchBar() const { return _search; }
    // Until the first list of the current search arrives (the previous list stays shown meanwhile).
    bool isLoading() const { return _loading; }
    const std::vector<Contact> &suppliers() const { return *_suppliers; }
    // Null unless the list is empty.
    VText *emptyText() const { return _empty; }
    // The rows in view: only they have widgets.
    QList<QWidget *> rows() const;
    void choose(int index);

private:
    void _runSearch(const QString &text);
    void _show(std::vector<Contact> suppliers);
    void _choose(const Contact &contact);

    std::shared_ptr<ContactRepository> _contacts;
    WatchSubscription _watch;
    int _generation = 0;
    bool _loading = true;
    bool _shownOnce = false;
    std::optional<QString> _searched;
    // Shared with the list, which reads them in place.
    std::shared_ptr<const std::vector<Contact>> _suppliers = std::make_shared<const std::vector<Contact>>();
    VSearchBar *_search = nullptr;
    QStackedWidget *_body = nullptr;
    AdaptiveItemGrid<Contact> *_list = nullptr;
    VText *_empty = nullptr;
};

// The date picker of the form: a calendar bounded to the days the form admits; closes with the
// day chosen. `parent` (the form) gives the language.
class PaymentDatePicker : public DayPickerDialog {
    Q_OBJECT
public:
    PaymentDatePicker(QDate selected, QDate first, QDate last, QWidget *parent);
};

} // namespace velmora
