/*
 * Asks, removes and reports in one coroutine, checking after both waits whether the page still
 * exists.
 */
#include "shared/widgets/confirmed_removal.h"

#include "core/platform/exception_text.h"
#include "core/platform/failure_of.h"
#include "core/platform/provider_scope.h"

#include <QPointer>
#include <QWidget>

namespace velmora {

QCoro::Task<void> confirmRemoval(QWidget *page, RemovalWords words, VConfirmOptions options,
                                 std::function<QCoro::Task<void>(ProviderScope &)> remove, RemovalRefusal refusal)
{
    QPointer<QWidget> self(page);
    auto asking = VConfirmDialog::show(page, words.question, words.confirm, std::move(options));
    const bool confirmed = co_await asking;
    // Looked up only after the answer, since the page may have gone while the question was open.
    ProviderScope *scope = self ? ProviderScope::of(self) : nullptr;
    if (!confirmed || !self || !scope)
        co_return;
    // The closure may refer to `remove` because the parameter lives in this coroutine's frame
    // until the wait is over.
    auto removing = exceptionOf([&remove, scope] { return remove(*scope); });
    const std::exception_ptr failure = (co_await removing).failure;
    if (!self)
        co_return;
    if (!failure) {
        VToast::show(self, words.done, {.kind = words.doneKind});
        co_return;
    }
    // The store's own wording comes first; a refusal that returns none falls through to the
    // general error text.
    if (refusal) {
        if (const auto refused = refusal(failure)) {
            VToast::show(self, refused->first, {.kind = refused->second});
            co_return;
        }
    }
    VToast::show(self, words.errorPrefix + exceptionText(failure), {.kind = VToastKind::danger});
}

} // namespace velmora
