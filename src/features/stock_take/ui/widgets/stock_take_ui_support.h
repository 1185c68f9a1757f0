#pragma once

// What the stock take screens share: the labels and looks of a status and a scope, how one screen
// takes another's place, and how an outcome is reported.

#include "shared/widgets/document_row_card.h"
#include "shared/widgets/v_toast.h"

#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

namespace velmora {

class AppRouter;

using StockTakeStatusLook = DocumentStatusLook;

// "draft", "in_progress", "completed" and "cancelled" by the string table; any other status as
// stored.
StockTakeStatusLook stockTakeStatusLook(const QString &status, const QWidget *context);

// The route takes the place of the page on top: back then leads where that page led. Without a
// page below, the route becomes the only page.
void replaceTopPage(const std::shared_ptr<AppRouter> &router, const QString &routeName, const QString &stockTakeId);

// A floating message over the window; nothing once the window has gone.
void stockTakeToast(const QPointer<QWidget> &where, const QString &message, VToastKind kind, int durationMs = 2600);

} // namespace velmora
