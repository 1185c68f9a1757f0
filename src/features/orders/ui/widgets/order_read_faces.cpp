/*
 * Builds the centred error column for a failed read and the holder that shows one face at a time.
 * A holder is made once with orderFaceHolder and refilled through fillOrderFaceHolder, which
 * relies on the layout the first one installs.
 */
#include "features/orders/ui/widgets/order_read_faces.h"

#include "shared/extensions/responsive_context.h"
#include "shared/layouts/layout_items.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_text.h"

#include <QVBoxLayout>

namespace velmora {

QWidget *orderErrorFace(const QString &objectName, const QString &error, std::function<void()> retry, QWidget *parent)
{
    const ResponsiveContext ctx(parent);
    const auto theme = ctx.theme();
    auto *face = new QWidget(parent);
    face->setObjectName(objectName);
    auto *column = new QVBoxLayout(face);
    column->setSpacing(8);
    column->addStretch(1);
    column->addWidget(new MaterialIconView(MaterialIcon::errorOutline, 48, theme->colorScheme.error, face), 0, Qt::AlignHCenter);
    auto *title = new VText(ctx.text(QStringLiteral("Error"), QStringLiteral("خطأ")), theme->textTheme.titleMedium, face);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    auto *message = new VText(error, theme->textTheme.bodyMedium.withColor(theme->kit.muted), face);
    message->setAlignment(Qt::AlignHCenter);
    column->addWidget(message);
    // An empty std::function tests false, so a caller with nothing to retry gets only the icon and
    // the two texts.
    if (retry) {
        auto *button = new VButton(ctx.text(QStringLiteral("Retry"), QStringLiteral("إعادة المحاولة")), std::move(retry),
                                   {.icon = MaterialIcon::refresh}, face);
        button->setObjectName(QStringLiteral("retry"));
        column->addWidget(button, 0, Qt::AlignHCenter);
    }
    // Matches the stretch above the icon; the two share the spare height and keep the group
    // centred vertically.
    column->addStretch(1);
    return face;
}

QWidget *orderFaceHolder(QWidget *parent)
{
    auto *holder = new QWidget(parent);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    return holder;
}

void fillOrderFaceHolder(QWidget *holder, QWidget *face, int stretch, Qt::Alignment alignment)
{
    // The cast is unchecked: the holder must have a QVBoxLayout, as orderFaceHolder gives it.
    auto *column = static_cast<QVBoxLayout *>(holder->layout());
    // Runs before the null test, so passing no face still empties the column.
    dropLayoutItems(column, 0, true);
    if (face)
        column->addWidget(face, stretch, alignment);
}

} // namespace velmora
