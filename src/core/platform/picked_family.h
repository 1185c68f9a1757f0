#pragma once

// One field of another family's read as a family of its own, so that several figures a widget
// shows share one read of what they come from:
//
//     inline const PickedFamily<double, OrderCardFigures> orderItemCountProvider{
//         "orderItemCountProvider", _orderCardFiguresProvider, &OrderCardFigures::itemCount};
//
// A failed read fails each field picked from it.

#include "core/platform/provider_scope.h"
#include "core/platform/task_future.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QString>

#include <string>
#include <utility>

namespace velmora {

template <typename T, typename Whole, typename Key = QString> class PickedFamily : public ProviderFamily<QFuture<T>, Key> {
public:
    // `source` is a family that lives for the program.
    PickedFamily(std::string name, const ProviderFamily<QFuture<Whole>, Key> &source, T Whole::*field,
                 ProviderLifetime lifetime = ProviderLifetime::AutoDispose)
        : ProviderFamily<QFuture<T>, Key>(
              std::move(name),
              [source = &source, field](Ref &ref, Key key) { return toFuture(pick(ref.watch((*source)(key)), field)); },
              lifetime)
    {
    }

private:
    // Awaited in a coroutine rather than chained with then(): a widget awaiting a chained future was
    // seen to block the window while waiting for its result.
    static QCoro::Task<T> pick(QFuture<Whole> whole, T Whole::*field)
    {
        const Whole read = co_await whole;
        co_return read.*field;
    }
};

} // namespace velmora
