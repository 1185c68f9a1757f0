#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include <utility>

class QObject;

namespace velmora {

// Opens the page of the route called `name` over the page shown, for anything below the router,
// without waiting for it to close; outside a router nothing happens.
void openNamed(const QObject *context, const QString &name, const QMap<QString, QString> &pathParameters = {},
               const QList<std::pair<QString, QString>> &queryParameters = {});

} // namespace velmora
