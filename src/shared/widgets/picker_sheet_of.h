#pragma once

// A picker sheet over one kind of record: the frame's search box and list, a model that says what
// each role reads of a record, and a live search whose rows replace the list on every change. A
// search that fails shows the empty face and leaves a line in the log; a chosen row closes the
// sheet with its record.

#include "core/db/query_executor.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "core/utils/while_alive.h"
#include "shared/widgets/picker_rows_model.h"
#include "shared/widgets/picker_sheet_frame.h"
#include "shared/widgets/v_modal.h"

#include <QString>

#include <exception>
#include <optional>
#include <functional>
#include <utility>
#include <vector>

namespace velmora {

template <typename Row> class PickerSheetOf : public PickerSheetFrame {
public:
    const std::vector<Row> &rows() const { return _model->rows(); }
    // How many times the search has answered so far (a benchmark waits for the next answer).
    int deliveries() const { return _deliveries; }

    void choose(int row) override
    {
        if (row < 0 || row >= int(rows().size()))
            return;
        if (auto *layer = VModalLayer::of(this))
            layer->finish(rows()[size_t(row)]);
    }

protected:
    using PickerSheetFrame::PickerSheetFrame;

    // Ends construction: the list shows `model` through `delegate`, and the first search runs.
    void startWith(PickerRowsModel<Row> *model, QAbstractItemDelegate *delegate)
    {
        _model = model;
        setModel(model, delegate);
        start();
    }

    // Follows the live search `watch(onRows, onError)` starts, in place of the one before;
    // `component` and `failure` word the log line of a search that fails.
    template <typename Watch> void follow(const QString &component, const QString &failure, Watch watch)
    {
        const auto logged = [component, failure](std::exception_ptr error) {
            debugLog(component, QString(failure + exceptionText(error)));
        };
        try {
            _subscription = watch(whileAlive(this, [this](std::vector<Row> found) { _show(std::move(found)); }),
                                  [logged, show = whileAlive(this, [this] { _show({}); })](std::exception_ptr error) mutable {
                                      logged(error);
                                      show();
                                  });
        } catch (...) {
            logged(std::current_exception());
            _show({});
        }
    }

    // follow() on the repository `provider` gives in this sheet's scope, nothing outside one:
    // `watch(repository, search, onRows, onError)`, the search none for an empty text.
    template <typename Provider, typename Watch>
    void followSearch(const Provider &provider, const QString &text, const QString &component, const QString &failure, Watch watch)
    {
        auto *scope = ProviderScope::of(this);
        if (!scope)
            return;
        const std::optional<QString> search = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
        follow(component, failure, [&](auto onRows, auto onError) {
            return watch(*scope->read(provider), search, std::move(onRows), std::move(onError));
        });
    }

private:
    void _show(std::vector<Row> found)
    {
        const bool empty = found.empty();
        ++_deliveries;
        _model->setRows(std::move(found));
        showRows(empty);
    }

    PickerRowsModel<Row> *_model = nullptr;
    WatchSubscription _subscription;
    int _deliveries = 0;
};

} // namespace velmora
