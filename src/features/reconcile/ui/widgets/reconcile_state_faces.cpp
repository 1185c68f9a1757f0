#include "features/reconcile/ui/widgets/reconcile_state_faces.h"

#include "shared/extensions/responsive_context.h"
#include "shared/widgets/busy_ring.h"
#include "shared/widgets/glyphs.h"
#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"

#include <QVBoxLayout>

namespace velmora {

QWidget *reconcileEmptyHint(std::function<void()> onScan, QWidget *parent)
{
    auto *face = new VEmptyState(QStringLiteral("ابدأ مقارنة جهازك مع السيرفر"),
                                 {.icon = Glyphs::compareArrows,
                                  .subtitle = QStringLiteral("اضغط \"بدء المسح\" لفحص الفروقات بين البيانات المحلية والبيانات على السيرفر."),
                                  .actionLabel = QStringLiteral("بدء المسح"),
                                  .onAction = std::move(onScan),
                                  .tone = VEmptyTone::accent},
                                 parent);
    face->setObjectName(QStringLiteral("emptyHint"));
    return face;
}

QWidget *reconcileLoadingFace(QWidget *parent)
{
    auto *face = new QWidget(parent);
    face->setObjectName(QStringLiteral("loadingState"));
    auto *column = new QVBoxLayout(face);
    column->addStretch(1);
    auto *ring = new BusyRing(32, face);
    column->addWidget(ring, 0, Qt::AlignHCenter);
    auto *text = new VText(QStringLiteral("يتم الآن مقارنة البيانات مع السيرفر..."),
                           ResponsiveContext(parent).textTheme().bodyMedium.withColor(kit::colors(parent).muted), face);
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text);
    column->addStretch(1);
    return face;
}

QWidget *reconcileErrorFace(const QString &error, std::function<void()> onRetry, QWidget *parent)
{
    auto *face = new VEmptyState(QStringLiteral("تعذّر إكمال المسح"),
                                 {.icon = Glyphs::error,
                                  .subtitle = error,
                                  .actionLabel = QStringLiteral("إعادة المحاولة"),
                                  .onAction = std::move(onRetry),
                                  .tone = VEmptyTone::danger},
                                 parent);
    face->setObjectName(QStringLiteral("errorState"));
    return face;
}

} // namespace velmora
