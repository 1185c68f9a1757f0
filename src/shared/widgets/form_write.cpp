/*
 * Runs a form's write as a coroutine and reports how it ended, then offers two ways to close the
 * form afterwards. A caller awaits writeForm and, on true, calls finishSheet or leaveForm.
 */
#include "shared/widgets/form_write.h"

#include "core/platform/exception_text.h"
#include "core/platform/failure_of.h"
#include "core/router/app_router.h"
#include "shared/widgets/v_modal.h"
#include "shared/widgets/v_toast.h"

#include <QPointer>
#include <QWidget>

#include <exception>

namespace velmora {

QCoro::Task<bool> writeForm(QWidget *form, std::function<void(bool saving)> setSaving, std::function<QCoro::Task<void>()> write,
                            QString errorPrefix)
{
    // The form can be destroyed while the write is awaited; the guard then turns null, and
    // setSaving, which may reach into the form, is not called.
    QPointer<QWidget> guard(form);
    setSaving(true);
    auto writing = exceptionOf(std::move(write));
    const std::exception_ptr failure = (co_await writing).failure;
    if (!guard)
        co_return false;
    setSaving(false);
    if (failure) {
        VToast::show(guard, errorPrefix + exceptionText(failure), {.kind = VToastKind::danger});
        co_return false;
    }
    co_return true;
}

void finishSheet(QWidget *form, const QString &done)
{
    // Fetched before the layer finishes, since the form may no longer be usable after that and the
    // toast needs a window.
    QWidget *window = form->window();
    if (VModalLayer *layer = VModalLayer::of(form))
        layer->finish(true);
    if (!done.isEmpty())
        VToast::show(window, done, {.kind = VToastKind::ok});
}

void leaveForm(QWidget *form, const QString &fallback, const QString &done)
{
    // Taken before navigating, for the same reason as in finishSheet.
    QWidget *window = form->window();
    if (auto router = AppRouter::of(form)) {
        if (!router->pop())
            router->go(fallback);
    }
    if (!done.isEmpty())
        VToast::show(window, done, {.kind = VToastKind::ok});
}

} // namespace velmora
