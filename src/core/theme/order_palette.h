#pragma once

// The fixed tones of the order screens: where an order came from, its status and return state,
// the kanban columns, the figures of the day and the filter sheet's choices. They name the same
// thing in the light and the dark theme; pills and badges pass them through StatusColors.

#include <QColor>

namespace velmora::order_palette {

inline const QColor sourceApp = QColor(0x0E, 0x8C, 0x7C);
inline const QColor sourceMobile = QColor(0x3D, 0x6F, 0xA8);
inline const QColor sourceWeb = QColor(0x6B, 0x5B, 0x8F);
inline const QColor sourceServer = QColor(0xB4, 0x50, 0x3B);

inline const QColor statusPending = QColor(0xB4, 0x8A, 0x14);
inline const QColor statusConfirmed = QColor(0x3D, 0x6F, 0xA8);
inline const QColor statusDone = QColor(0x0E, 0x8C, 0x7C);
inline const QColor statusCancelled = QColor(0xB4, 0x50, 0x3B);
inline const QColor statusOther = QColor(0x8A, 0x84, 0x7E);

inline const QColor returnFull = QColor(0xE5, 0x39, 0x35);
inline const QColor returnPartial = QColor(0xFF, 0xA0, 0x00);

inline const QColor kanbanCompleted = QColor(0x43, 0xA0, 0x47);
inline const QColor kanbanPartial = QColor(0x1E, 0x88, 0xE5);
inline const QColor kanbanDraft = QColor(0xFB, 0x8C, 0x00);
inline const QColor kanbanCancelled = QColor(0xE5, 0x39, 0x35);
inline const QColor kanbanOther = QColor(0x75, 0x75, 0x75);

inline const QColor revenue = QColor(0x22, 0xC5, 0x5E);
inline const QColor average = QColor(0x8B, 0x5C, 0xF6);
inline const QColor syncWarning = QColor(0xF5, 0x7C, 0x00);
inline const QColor swipeReturn = QColor(0xFB, 0x8C, 0x00);

// The filter sheet's choices (the 700 shades of amber, blue, green and red).
inline const QColor choicePending = QColor(0xFF, 0xA0, 0x00);
inline const QColor choiceConfirmed = QColor(0x19, 0x76, 0xD2);
inline const QColor choiceDelivered = QColor(0x38, 0x8E, 0x3C);
inline const QColor choiceCancelled = QColor(0xD3, 0x2F, 0x2F);
inline const QColor choiceNone = QColor(0x75, 0x75, 0x75);
inline const QColor paymentCash = QColor(0x43, 0xA0, 0x47);
inline const QColor paymentCard = QColor(0x1E, 0x88, 0xE5);
inline const QColor paymentTransfer = QColor(0x8E, 0x24, 0xAA);

inline const QColor onSolid = QColor(0xFF, 0xFF, 0xFF);

} // namespace velmora::order_palette
