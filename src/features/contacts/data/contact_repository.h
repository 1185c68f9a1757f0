#pragma once

// Customers, suppliers and employees, one table told apart by three flags: the reads the HR
// screens need (a contact by id and the live list of employees).

#include "core/db/app_database.h"
#include "core/db/query_executor.h"
#include "core/db/tables/contacts_table.h"
#include "core/platform/provider_scope.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class ContactRepository {
public:
    // Read at every call, so the store follows a database reopened after a restore.
    using DatabaseReader = std::function<std::shared_ptr<AppDatabase>()>;

    explicit ContactRepository(DatabaseReader database) : _database(std::move(database)) {}
    virtual ~ContactRepository() = default;

    // The contact with that local id, or none.
    QCoro::Task<std::optional<Contact>> getById(QString id) const;
    // The contacts flagged as employees, by name; delivered now and after every change of contacts.
    [[nodiscard]] WatchSubscription watchEmployees(std::function<void(std::vector<Contact>)> onRows,
                                                   WatchErrorHandler onError = {}) const;

private:
    std::shared_ptr<AppDatabase> _db() const;

    DatabaseReader _database;
};

std::shared_ptr<ContactRepository> makeContactRepository(Ref &ref);

inline const Provider<std::shared_ptr<ContactRepository>> contactRepositoryProvider{"contactRepositoryProvider",
                                                                                   &makeContactRepository};

} // namespace velmora
