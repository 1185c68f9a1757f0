/*
 * Turns the outcome of stock work into a toast, an error message or an error label, the last two
 * drawing on a widget's context for language or colours.
 */
#include "features/warehouses/ui/widgets/stock_ui_support.h"

#include "core/platform/exception_text.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_text.h"

namespace velmora {

void stockToast(const QPointer<QWidget> &where, const QString &message, VToastKind kind, int durationMs)
{
    if (where)
        VToast::show(where, message, {.durationMs = durationMs, .kind = kind});
}

QString stockErrorText(const QWidget *context, std::exception_ptr error)
{
    const ResponsiveContext ctx(context);
    // The prefix alone depends on the language here; a failure whose text is "disk full" reads
    // "Error: disk full" in English.
    return ctx.text(QStringLiteral("Error"), QStringLiteral("خطأ")) + QStringLiteral(": ") + exceptionText(error);
}

VText *stockLoadErrorText(QWidget *parent)
{
    const ResponsiveContext ctx(parent);
    // Starts without text, so the screen has to set the message when a load fails.
    auto *text = new VText(QString(), ctx.textTheme().bodyMedium.withColor(ctx.theme()->colorScheme.error), parent);
    text->setObjectName(QStringLiteral("loadError"));
    text->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    return text;
}

} // namespace velmora
