#pragma once

// A document's number as a store takes it: the scope's pool's number (numberOrPlaceholder), or the
// store's own fallback when the scope gives no pool, the pool gives none, or it fails. A failure is
// written as the store's debug line (`failureLead` followed by the failure), never thrown: a
// document is never refused for want of a number.

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace velmora {

class NumberPoolService;

using NumberPoolReader = std::function<std::shared_ptr<NumberPoolService>()>;

QCoro::Task<QString> pooledNumber(NumberPoolReader pool, QString entity, QString tag, std::function<QString()> fallback,
                                  QString component, QString failureLead);

} // namespace velmora
