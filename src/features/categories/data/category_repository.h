#pragma once

// The category tree of the catalogue. A category is a root or has one parent; a deleted one stays
// in the table with active 0 and is seen by no list, count or name test here. Every change is
// written together with its queue entry in one transaction.

#include "core/db/app_database.h"
#include "core/db/query_executor.h"
#include "core/db/repository_sources.h"
#include "core/db/sourced_repository.h"
#include "core/db/tables/categories_table.h"
#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace velmora {

class SyncQueueDao;

// An active sibling already carries the exact name; what() is
// "CategoryDuplicateNameException(" + name + ")".
class CategoryDuplicateNameException : public std::runtime_error {
public:
    explicit CategoryDuplicateNameException(QString name);
    const QString &name() const { return _name; }

private:
    QString _name;
};

// The category still has active children; what() is "CategoryHasChildrenException".
class CategoryHasChildrenException : public std::runtime_error {
public:
    CategoryHasChildrenException();
};

// The chosen parent is the category itself or lies below it, which would close the tree into a
// loop; what() is "CategoryCycleException".
class CategoryCycleException : public std::runtime_error {
public:
    CategoryCycleException();
};

class CategoryRepository : public SourcedRepository {
public:
    using CategoriesHandler = std::function<void(std::vector<Category>)>;

    CategoryRepository(DatabaseReader database, QueueReader queue, std::shared_ptr<Clock> clock);
    virtual ~CategoryRepository() = default;

    // Stores a category (a root without a parent) and queues "/category/store"; yields its new
    // local id. Refused with CategoryDuplicateNameException, storing nothing, when an active
    // sibling has exactly that name (case counts; callers trim it).
    QCoro::Task<QString> create(QString name, std::optional<QString> nameAr = std::nullopt,
                                std::optional<QString> parentId = std::nullopt, qint64 sortOrder = 0);
    // Writes every value: no Arabic name clears it, no parent makes the category a root. Names are
    // not tested here. Queues "/category/update" as an entry of its own. Refused with
    // CategoryCycleException, writing nothing, when the parent is the category or one below it.
    QCoro::Task<void> update(QString id, QString name, std::optional<QString> nameAr, std::optional<QString> parentId,
                             qint64 sortOrder);
    // Hides the category and queues "/category/delete" (a GET), whether or not the server has it;
    // refused with CategoryHasChildrenException while it has active children. Products keep it.
    QCoro::Task<void> remove(QString id);

    // The category with that local id, active or not.
    QCoro::Task<std::optional<Category>> getById(QString id) const;
    QCoro::Task<int> countChildren(QString parentId) const;
    // The ids of every category below that one, at any depth, hidden ones too; in no set order.
    QCoro::Task<std::vector<QString>> descendantIds(QString id) const;

    // The active categories by sort order, then name; a search that is not empty keeps those whose
    // name or Arabic name holds it (LIKE, the text as typed).
    [[nodiscard]] WatchSubscription watchAll(std::optional<QString> search, CategoriesHandler onRows,
                                             WatchErrorHandler onError = {}) const;
    [[nodiscard]] WatchSubscription watchChildren(QString parentId, CategoriesHandler onRows,
                                                  WatchErrorHandler onError = {}) const;
    [[nodiscard]] WatchSubscription watchRoots(CategoriesHandler onRows, WatchErrorHandler onError = {}) const;
};

std::shared_ptr<CategoryRepository> makeCategoryRepository(Ref &ref);

inline const Provider<std::shared_ptr<CategoryRepository>> categoryRepositoryProvider{"categoryRepositoryProvider",
                                                                                     &makeCategoryRepository};

} // namespace velmora
