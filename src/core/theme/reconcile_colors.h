#pragma once

// The colours of the reconciliation screen: the pill of each divergence category, the three note
// tones, the two lines of a field difference and the match percentage's three grades. A colour "at
// 20 %" of the dark theme carries the alpha byte 0x33, so the card under it shows through.

#include "core/theme/app_colors.h"
#include "core/theme/kit_colors.h"

#include <QColor>

namespace velmora {

struct ReconcileColors {
    // Category pills (fill, then text), in the category enumeration's order.
    ToneColors onlyLocal, onlyServer, modifiedDiffers, duplicateLocal, unsyncedLocal;
    // Notes.
    ToneColors noteDanger, noteWarn, noteInfo;
    // The error box and the local line of a field difference (amber), the server line (teal).
    ToneColors amberBox, tealBox;
    // The name of a differing field.
    QColor fieldName;
    // The match percentage at 95 or more, at 85 or more, below 85; the same in both themes.
    QColor gradeGood, gradeFair, gradePoor;
    // The card's surface.
    QColor card;

    static ReconcileColors of(Brightness brightness);
};

} // namespace velmora
