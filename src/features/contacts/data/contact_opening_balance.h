#pragma once

// The opening balance typed on a new customer or supplier, booked as the ledger books one: an
// approved journal entry between the contact's receivable (or payable) and the capital account.
// The contact's create carries no balance (the server takes none), so the entry is what brings it
// to the server, and through the server's balance of the contact to every device; the statements
// and dues of every till then agree.

#include "core/db/app_database.h"
#include "features/contacts/data/contact_repository.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

namespace velmora {

class VoucherRepository;

// The entry's description.
inline const QString kOpeningBalanceText = QStringLiteral("Opening balance");

// Books the entry of a contact just made with a balance other than 0 (a customer's owed to the
// shop, a supplier's owed by it; a negative one the other way). A contact that is neither, or a
// shop without the accounts it needs, books nothing: the balance then stays this device's own,
// and a debug line says why. A failure to book is printed and leaves the contact as it is.
QCoro::Task<void> bookOpeningBalance(std::shared_ptr<AppDatabase> db, std::shared_ptr<VoucherRepository> vouchers,
                                     QString contactId, ContactFields fields, QDateTime now);

} // namespace velmora
