#pragma once

// What is left of a sale line to give back, as a refund or a return refusing more tells it, in the
// language of `context`: "Tea: only 2 left to give back", "Tea: تبقّى 2 فقط للإرجاع".

#include "shared/extensions/responsive_context.h"

#include <QString>

namespace velmora {

inline QString giveBackLimitText(const QWidget *context, const QString &lineName, double left)
{
    const QString count = QString::number(left, 'g', 15);
    return ResponsiveContext(context).text(lineName + QStringLiteral(": only ") + count + QStringLiteral(" left to give back"),
                                           lineName + QStringLiteral(": تبقّى ") + count + QStringLiteral(" فقط للإرجاع"));
}

} // namespace velmora
