/*
 * Keeps one panel in step with a supplier's balance. follow() subscribes to the balance provider;
 * each reading it delivers first redraws the panel without a figure, then _await() stores the
 * outcome and redraws again. _state decides what rebuild() shows, and _generation ties each
 * outcome to the reading that is still current.
 */
#include "features/purchase/ui/widgets/supplier_balance_box.h"

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/utils/while_alive.h"
#include "features/purchase/providers/supplier_payment_providers.h"
#include "shared/layouts/layout_items.h"

#include <QCoroFuture>
#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

SupplierBalanceBox::SupplierBalanceBox(Panel panel, QMargins margins, QWidget *parent)
    : QWidget(parent), _makePanel(std::move(panel)), _column(new QVBoxLayout(this)), _scope(ProviderScope::of(this))
{
    _column->setContentsMargins(margins);
}

SupplierBalanceBox::~SupplierBalanceBox() = default;

void SupplierBalanceBox::follow(QString supplierId)
{
    _supplierId = std::move(supplierId);
    _watch.close();
    // Closing the watch does not stop an _await() already waiting; raising the number makes it
    // discard the former supplier's balance.
    ++_generation;
    _state = State::reading;
    if (!_supplierId.isEmpty() && _scope) {
        _watch = _scope->listen(
            supplierBalanceProvider(_supplierId),
            whileAlive(this, [this](const std::optional<QFuture<double>> &, const QFuture<double> &reading) {
                const int generation = ++_generation;
                _state = State::reading;
                rebuild();
                _await(reading, generation);
            }),
            true);
    }
    rebuild();
}

QCoro::Task<void> SupplierBalanceBox::_await(QFuture<double> reading, int generation)
{
    QPointer<SupplierBalanceBox> self(this);
    std::optional<double> balance;
    try {
        balance = co_await reading;
    } catch (...) {
        debugLog(QStringLiteral("SupplierBalanceBox"), exceptionText(std::current_exception()));
    }
    // If reading 3 answers after reading 4 has begun, 3 no longer matches and is ignored, whether
    // it succeeded or failed.
    if (!self || self->_generation != generation)
        co_return;
    self->_state = balance ? State::read : State::failed;
    // The 0.0 kept after a failure never shows as a balance, because balance() gives a value only
    // in State::read.
    self->_balance = balance.value_or(0.0);
    self->rebuild();
}

void SupplierBalanceBox::rebuild()
{
    dropLayoutItems(_column, 0, true);
    _panel = nullptr;
    if (_supplierId.isEmpty() || _state == State::failed) {
        hide();
        return;
    }
    _panel = _makePanel(balance(), this);
    _column->addWidget(_panel);
    show();
}

} // namespace velmora
