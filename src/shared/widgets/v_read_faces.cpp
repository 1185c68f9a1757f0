#include "shared/widgets/v_read_faces.h"

#include "shared/extensions/responsive_context.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_loading_shimmer.h"
#include "shared/widgets/v_text.h"

#include <QVBoxLayout>

namespace velmora {

QWidget *shimmerFace(QWidget *parent, QMargins margins)
{
    auto *face = new QWidget(parent);
    auto *column = new QVBoxLayout(face);
    column->setContentsMargins(margins);
    column->addWidget(new VLoadingShimmer({.type = VShimmerType::list, .count = 6}, face));
    column->addStretch(1);
    return face;
}

RetryFace retryFace(const QString &name, std::function<void()> onRetry, QWidget *parent)
{
    const ResponsiveContext ctx(parent);
    const auto theme = ctx.theme();
    auto *face = new QWidget(parent);
    face->setObjectName(name);
    auto *column = new QVBoxLayout(face);
    column->addStretch(1);
    column->addWidget(new MaterialIconView(MaterialIcon::errorOutline, 48, theme->colorScheme.error, face), 0, Qt::AlignHCenter);
    auto *title = new VText(ctx.text(QStringLiteral("Error"), QStringLiteral("خطأ")),
                            theme->textTheme.titleMedium.withWeight(600).withColor(theme->kit.text), face);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    auto *text = new VText(QString(), theme->textTheme.bodySmall.withColor(theme->kit.muted), face);
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text);
    auto *retry = new VButton(ctx.text(QStringLiteral("Retry"), QStringLiteral("إعادة المحاولة")), std::move(onRetry),
                              {.variant = VButtonVariant::outlined}, face);
    column->addWidget(retry, 0, Qt::AlignHCenter);
    column->addStretch(2);
    return {face, text, retry};
}

RetryFace documentFailureFace(std::function<void()> onRetry, QWidget *parent)
{
    const ResponsiveContext ctx(parent);
    const auto theme = ctx.theme();
    auto *face = new QWidget(parent);
    auto *column = new QVBoxLayout(face);
    column->addStretch(1);
    column->addWidget(new MaterialIconView(MaterialIcon::errorOutline, 48, theme->kit.danger, face), 0, Qt::AlignHCenter);
    auto *title = new VText(ctx.text(QStringLiteral("Error"), QStringLiteral("خطأ")), theme->textTheme.titleMedium.withWeight(700), face);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    auto *text = new VText(QString(), theme->textTheme.bodyMedium.withColor(theme->kit.muted), face);
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text);
    auto *retry = new VButton(ctx.text(QStringLiteral("Retry"), QStringLiteral("إعادة المحاولة")), std::move(onRetry),
                              {.variant = VButtonVariant::outlined, .icon = MaterialIcon::refresh}, face);
    column->addWidget(retry, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return {face, text, retry};
}

} // namespace velmora
