#include "features/reconcile/ui/widgets/reconcile_messages.h"

#include "features/reconcile/ui/screens/reconcile_screen_tones.h"
#include "features/reconcile/ui/screens/reconcile_snack_bar.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_confirm_dialog.h"

#include <algorithm>

namespace velmora {

namespace {

constexpr int kBatchSnackMs = 7000;
constexpr int kDeferredSnackMs = 4000;

} // namespace

QCoro::Task<bool> askAbandonQueueItem(QWidget *screen, const QString &title)
{
    return VConfirmDialog::show(
        screen,
        QStringLiteral("العنصر \"") + title
            + QStringLiteral("\" لا يمكن رفعه للسيرفر لأن العلاقة الأب (منتج/جهة/حساب) غير موجودة هناك. سيتم نقل طلب الرفع إلى "
                             "الأرشيف، وحذف المسوّدة المحلية إذا كانت غير معتمدة. لا يمكن التراجع."),
        QStringLiteral("إسقاط العنصر نهائياً؟"),
        {.cancelLabel = QStringLiteral("إلغاء"), .confirmLabel = QStringLiteral("إسقاط"), .destructive = true});
}

QCoro::Task<bool> askSafeRepairs(QWidget *screen, int count)
{
    return VConfirmDialog::show(screen,
                                QStringLiteral("سيتم تطبيق الإصلاحات الآمنة فقط (") + QString::number(count)
                                    + QStringLiteral(" عنصر). هذه العمليات لا تمس البيانات الحالية — تسحب المفقود وتدمج المكرّر فقط."),
                                QStringLiteral("إصلاح تلقائي"),
                                {.cancelLabel = QStringLiteral("إلغاء"), .confirmLabel = QStringLiteral("متابعة")});
}

QString reconcileOutcomeText(const ReconcileResult &result)
{
    switch (result.outcome) {
    case ReconcileOutcome::success:
        return QStringLiteral("تم الإصلاح بنجاح");
    case ReconcileOutcome::skippedEngineBusy:
        return QStringLiteral("المزامنة قيد التنفيذ — أعد المحاولة خلال ثواني");
    case ReconcileOutcome::skippedNeedsConfirm:
        return QStringLiteral("يحتاج تأكيداً يدوياً");
    case ReconcileOutcome::skippedManualOnly:
        return QStringLiteral("يحتاج مراجعة يدوية");
    case ReconcileOutcome::skippedUnknownEntity:
        return QStringLiteral("كيان غير مدعوم للإصلاح التلقائي");
    case ReconcileOutcome::failed:
        return QStringLiteral("فشل: ") + result.error.value_or(QStringLiteral("غير معروف"));
    }
    return {};
}

void showSafeRepairsSnack(QWidget *screen, int before, const SafeRepairsOutcome &outcome)
{
    const int after = outcome.after ? outcome.after->summary.divergenceCount : before;
    const int succeeded = outcome.succeeded;
    const int failed = outcome.failed;
    const int deferred = outcome.deferred;
    const std::optional<QString> &silence = outcome.serverSilence;
    const int fixed = std::clamp(before - after, 0, std::max(0, before));
    const int claimed = succeeded - fixed;
    const ResponsiveContext ctx(screen);
    const ReconcileScreenTones colours = ReconcileScreenTones::get();
    QString title;
    MaterialIcon icon = MaterialIcon::checkCircle;
    QColor background = colours.teal;
    if (fixed == 0 && succeeded == 0) {
        title = QStringLiteral("لم يُصلَح شيء");
        icon = MaterialIcon::errorOutline;
        background = ctx.theme()->colorScheme.error;
    } else if (fixed == 0) {
        title = QStringLiteral("إدعاء إصلاح بدون نتيجة");
        icon = MaterialIcon::warning;
        background = colours.red;
    } else if (after == 0 && failed == 0) {
        title = QStringLiteral("اكتمل الإصلاح — التطابق 100%");
    } else {
        title = QStringLiteral("أُصلحت ") + QString::number(fixed);
    }
    QString detail = QStringLiteral("قبل: ") + QString::number(before) + QStringLiteral(" • بعد: ") + QString::number(after)
        + QStringLiteral(" • فرق: -") + QString::number(fixed);
    if (claimed > 0)
        detail += QStringLiteral(" • ⚠ إدعاء: ") + QString::number(claimed);
    if (failed > 0)
        detail += QStringLiteral(" • فشل: ") + QString::number(failed);
    if (deferred > 0)
        detail += QStringLiteral(" • مُؤجَّل: ") + QString::number(deferred);
    if (silence)
        detail += QStringLiteral(" • ") + DivergenceReconciler::serverSilentLabel();
    ReconcileSnackBar::show(screen, title, {.durationMs = kBatchSnackMs, .icon = icon, .detail = detail, .background = background, .bold = true});
}

void showRepairsDeferredSnack(QWidget *screen)
{
    ReconcileSnackBar::show(screen, QStringLiteral("المزامنة قيد التنفيذ — أعد المحاولة خلال ثوانٍ"), {.durationMs = kDeferredSnackMs});
}

} // namespace velmora
