#pragma once

// What a purchase document list's filtered reads offer its screen and its filter sheet, the same
// for every kind of document. A kind describes its reads beside its filter state
// (purchase_document_query.h) and instantiates this for its state and row there.

#include "core/db/app_database.h"
#include "core/db/query_executor.h"

#include <functional>
#include <memory>
#include <vector>

namespace velmora {

template <typename State, typename Row> class PurchaseDocumentListQuery {
public:
    using RowsHandler = std::function<void(std::vector<Row>)>;
    using CountHandler = std::function<void(int)>;

    // The matching documents, newest first (or by amount when the state sorts by it), delivered
    // once the first reads are done and again whenever a watched table changes. A failing read
    // reaches onError.
    [[nodiscard]] static WatchSubscription watchMatching(std::shared_ptr<AppDatabase> db, State state, RowsHandler onRows,
                                                         WatchErrorHandler onError = {});
    // The length of each list watchMatching would deliver, read as a count.
    [[nodiscard]] static WatchSubscription watchMatchCount(std::shared_ptr<AppDatabase> db, State state, CountHandler onCount,
                                                           WatchErrorHandler onError = {});
};

} // namespace velmora
