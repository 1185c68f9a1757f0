#pragma once

// The one way an HR page changes a record after asking: the confirmation, the repository call on
// the page's scope, and the outcome told in a snack bar.

#include "core/platform/exception_text.h"
#include "core/platform/provider_scope.h"
#include "features/hr/ui/widgets/hr_widgets.h"
#include "shared/widgets/v_confirm_dialog.h"

#include <QCoroTask>
#include <QPointer>

#include <exception>
#include <functional>
#include <optional>

namespace velmora {

// Asks with `body` and `heading`, then runs `call` on the repository of `repository` and tells the
// failure's text, or `done` once `onDone` has run. A "no", or a page gone by the answer, does
// nothing; a page gone during the call tells nothing. `repository` is a provider, which lives for
// the program.
template <typename P, typename Call>
QCoro::Task<void> hrConfirmAndRun(QWidget *page, QString body, QString heading, VConfirmOptions options, const P *repository,
                                  QString done, Call call, std::function<void()> onDone = {})
{
    QPointer<QWidget> self(page);
    auto asking = VConfirmDialog::show(page, std::move(body), std::move(heading), options);
    const bool confirmed = co_await asking;
    if (!confirmed || !self)
        co_return;
    auto *scope = ProviderScope::of(self);
    if (!scope)
        co_return;
    auto records = scope->read(*repository);
    std::optional<QString> failure;
    try {
        auto running = call(records);
        co_await running;
    } catch (...) {
        failure = exceptionText(std::current_exception());
    }
    if (!self)
        co_return;
    if (failure) {
        hrSnackBar(self, *failure);
        co_return;
    }
    if (onDone)
        onDone();
    hrSnackBar(self, done);
}

} // namespace velmora
