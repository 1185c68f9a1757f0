#pragma once

// Device settings the settings screen shows beside the print settings: the printing path and the
// automatic print after a sale. Like every print setting, each holder takes the stored value when
// it is made (the preference store answers from memory, so no reader ever sees a default that a
// stored value would have replaced) and writes every change back at once.

#include "core/platform/provider_scope.h"
#include "features/settings/data/print_settings.h"

#include <QCoroTask>

#include <memory>

namespace velmora {

class PrinterTypeNotifier : public StateNotifier<PrinterType> {
public:
    PrinterTypeNotifier();
    // The type at once; completes once it is stored (a failed write is not reported).
    QCoro::Task<> setType(PrinterType type);
};

class AutoPrintNotifier : public StateNotifier<bool> {
public:
    AutoPrintNotifier();
    // Stores the opposite of the current value.
    QCoro::Task<> toggle();
};

inline const StateNotifierProvider<PrinterTypeNotifier> printerTypeProvider{
    "printerTypeProvider", [](Ref &) { return std::make_shared<PrinterTypeNotifier>(); }};
inline const StateNotifierProvider<AutoPrintNotifier> autoPrintProvider{
    "autoPrintProvider", [](Ref &) { return std::make_shared<AutoPrintNotifier>(); }};

} // namespace velmora
