#include "features/contacts/data/contact_repository.h"

#include "core/db/database_error.h"
#include "core/platform/scope_reader.h"

namespace velmora {

std::shared_ptr<AppDatabase> ContactRepository::_db() const
{
    auto db = _database ? _database() : nullptr;
    if (!db)
        throw DatabaseException(QStringLiteral("ContactRepository: the database is closed"));
    return db;
}

QCoro::Task<std::optional<Contact>> ContactRepository::getById(QString id) const
{
    auto db = _db();
    auto &contacts = db->contacts();
    auto query = db->select(contacts);
    query.where(contacts.id.equals(id));
    auto found = query.getSingleOrNull();
    co_return co_await found;
}

WatchSubscription ContactRepository::watchEmployees(std::function<void(std::vector<Contact>)> onRows,
                                                    WatchErrorHandler onError) const
{
    auto db = _db();
    auto &contacts = db->contacts();
    auto query = db->select(contacts);
    query.where(contacts.isEmployee.equals(true)).orderBy({contacts.name.asc()});
    return query.watch(std::move(onRows), std::move(onError));
}

std::shared_ptr<ContactRepository> makeContactRepository(Ref &ref)
{
    return std::make_shared<ContactRepository>(scopeReader(ref, appDatabaseProvider));
}

} // namespace velmora
