#pragma once

// Parts of the purchase order form: the day picker of its two dates and the supplier picker.

#include "core/db/tables/contacts_table.h"
#include "shared/widgets/day_picker_dialog.h"

#include <QCoroTask>
#include <QDate>

#include <optional>

namespace velmora {

// A day between `first` and `last` under a caption, starting at `initial` (brought inside the
// range when it lies outside it); none when cancelled.
class PurchaseDateDialog : public DayPickerDialog {
    Q_OBJECT
public:
    PurchaseDateDialog(QDate initial, QDate first, QDate last, QString caption, QWidget *context);
    static QCoro::Task<std::optional<QDate>> show(QWidget *context, QDate initial, QDate first, QDate last, QString caption);
};

// The suppliers, searched by name, phone or e-mail, in the contact picker; none when dismissed.
QCoro::Task<std::optional<Contact>> pickPurchaseSupplier(QWidget *context);

} // namespace velmora
