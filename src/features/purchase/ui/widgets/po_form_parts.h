#pragma once

// Parts of the purchase order form, which the direct purchase invoice shares: the day picker of
// its dates, the supplier picker and the check before a save.

#include "core/db/tables/contacts_table.h"
#include "shared/widgets/day_picker_dialog.h"

#include <QCoroTask>
#include <QDate>
#include <QString>

#include <optional>

namespace velmora {

class ResponsiveContext;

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

// What the document still lacks before it can be saved, as the toast says it: first a supplier,
// then a line; none when it lacks nothing.
std::optional<QString> purchaseDraftGap(const ResponsiveContext &ctx, bool hasSupplier, bool hasLines);

} // namespace velmora
