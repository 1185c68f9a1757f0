#pragma once

#include "core/theme/app_colors.h"
#include "core/theme/reconcile_colors.h"

#include <QColor>

namespace velmora {

// The four colours the reconciliation screen's dialogs, banner and snack bars say what a row does
// with, the same in both themes: blue pulls, amber overwrites or stays manual, teal merges,
// uploads or succeeded, red deletes, drops, rolls back or failed.
struct ReconcileScreenTones {
    QColor blue, amber, teal, red;

    static ReconcileScreenTones get()
    {
        const ReconcileColors light = ReconcileColors::of(Brightness::light);
        return {light.onlyServer.foreground, light.gradeFair, light.gradeGood, light.gradePoor};
    }
};

} // namespace velmora
