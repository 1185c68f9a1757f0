#pragma once

// What the warehouse, stock, transfer and stock take screens share: how they report an outcome,
// and the text of a failure that is not a refusal of the store.

#include "shared/widgets/v_toast.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>

namespace velmora {

class VText;

// A toast over the window; nothing once the window has gone.
void stockToast(const QPointer<QWidget> &where, const QString &message, VToastKind kind, int durationMs = 2600);

// "Error: " (or its Arabic) and the failure's text, as a screen reports a failure it does not
// know by its type.
QString stockErrorText(const QWidget *context, std::exception_ptr error);

// The centred error text a screen shows in place of a list that failed to load.
VText *stockLoadErrorText(QWidget *parent);

} // namespace velmora
