#include "shared/widgets/v_read_faces.h"

#include "shared/extensions/responsive_context.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_loading_shimmer.h"
#include "shared/widgets/v_text.h"

#include <QVBoxLayout>

#include <optional>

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

namespace {

struct FailureLook {
    QColor icon;
    TextStyle title;
    TextStyle text;
    std::optional<MaterialIcon> retryIcon;
    int stretchBelow;
};

RetryFace failureFace(const FailureLook &look, std::function<void()> onRetry, QWidget *parent)
{
    const ResponsiveContext ctx(parent);
    auto *face = new QWidget(parent);
    auto *column = new QVBoxLayout(face);
    column->addStretch(1);
    column->addWidget(new MaterialIconView(MaterialIcon::errorOutline, 48, look.icon, face), 0, Qt::AlignHCenter);
    auto *title = new VText(ctx.text(QStringLiteral("Error"), QStringLiteral("خطأ")), look.title, face);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    auto *text = new VText(QString(), look.text, face);
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text);
    auto *retry = new VButton(ctx.text(QStringLiteral("Retry"), QStringLiteral("إعادة المحاولة")), std::move(onRetry),
                              {.variant = VButtonVariant::outlined, .icon = look.retryIcon}, face);
    column->addWidget(retry, 0, Qt::AlignHCenter);
    column->addStretch(look.stretchBelow);
    return {face, text, retry};
}

} // namespace

RetryFace retryFace(const QString &name, std::function<void()> onRetry, QWidget *parent)
{
    const auto theme = ResponsiveContext(parent).theme();
    const RetryFace made = failureFace({.icon = theme->colorScheme.error,
                                        .title = theme->textTheme.titleMedium.withWeight(600).withColor(theme->kit.text),
                                        .text = theme->textTheme.bodySmall.withColor(theme->kit.muted),
                                        .retryIcon = std::nullopt,
                                        .stretchBelow = 2},
                                       std::move(onRetry), parent);
    made.face->setObjectName(name);
    return made;
}

RetryFace documentFailureFace(std::function<void()> onRetry, QWidget *parent)
{
    const auto theme = ResponsiveContext(parent).theme();
    return failureFace({.icon = theme->kit.danger,
                        .title = theme->textTheme.titleMedium.withWeight(700),
                        .text = theme->textTheme.bodyMedium.withColor(theme->kit.muted),
                        .retryIcon = MaterialIcon::refresh,
                        .stretchBelow = 1},
                       std::move(onRetry), parent);
}

} // namespace velmora
