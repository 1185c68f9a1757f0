#pragma once

// What the stock take screens share: the labels and looks of a status and a scope, and how one
// screen takes another's place.

#include "shared/widgets/document_row_card.h"

#include <QMap>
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

} // namespace velmora
