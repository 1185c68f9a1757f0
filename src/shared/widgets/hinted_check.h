#pragma once

// A form's option: its check box, with a line of help in a small muted text under it.
//
//     _default = new QCheckBox(label, this);
//     column->addLayout(hintedCheck(_default, hint, theme->textTheme.bodySmall.withColor(k.muted), this));

#include "core/theme/theme_data.h"

#include <QString>

class QCheckBox;
class QVBoxLayout;
class QWidget;

namespace velmora {

// The two stacked two pixels apart; the help text is made a child of `parent`.
QVBoxLayout *hintedCheck(QCheckBox *check, const QString &hint, const TextStyle &hintStyle, QWidget *parent);

} // namespace velmora
