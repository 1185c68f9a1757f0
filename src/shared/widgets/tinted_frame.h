#pragma once

// A frame drawn by its own style sheet, keyed by its object name: filled with one colour, edged
// with another when one is given, its corners rounded. Badges, tags and tinted panels are such
// frames; their layouts and texts go inside as in any frame.
//
//     auto *tag = tintedFrame(panel, QStringLiteral("balanceTag"), LedgerAccents::tint(accent, 0.15), std::nullopt, AppCorner::chip);
//     auto *row = new QHBoxLayout(tag);

#include <QColor>
#include <QString>

#include <optional>

class QFrame;
class QWidget;

namespace velmora {

QFrame *tintedFrame(QWidget *parent, const QString &name, const QColor &fill, const std::optional<QColor> &edge, int radius);

} // namespace velmora
