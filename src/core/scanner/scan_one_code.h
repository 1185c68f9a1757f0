#pragma once

// A screen that wants one code back (a product's code, a line to find) opens the scanner in its
// stockTake mode above itself and waits for what it closes with.

#include <QCoroTask>
#include <QString>

class QObject;

namespace velmora {

// The code the scanner closed with; empty when it closed with none, or when `from` stands under no
// router. `from` is not touched after the scanner opens: a caller that goes on with it checks that
// it still stands.
QCoro::Task<QString> scanOneCode(const QObject *from);

} // namespace velmora
