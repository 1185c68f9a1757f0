#include "shared/widgets/document_steps.h"

#include <QWidget>

#include <utility>

namespace velmora {

DocumentSteps::DocumentSteps(QWidget *page, std::function<void()> showBusy) : _page(page), _showBusy(std::move(showBusy)) {}

QCoro::Task<bool> DocumentSteps::run(DocumentStepWords words, VConfirmOptions options,
                                     std::function<QCoro::Task<std::optional<QString>>()> write)
{
    if (!idle() || !_page)
        co_return false;
    // The page owns this: once it has gone, so has this, and nothing here may be touched.
    const QPointer<QWidget> page = _page;
    if (words.asks) {
        // A second press while the question is open asks nothing more.
        _asking = true;
        auto asking = VConfirmDialog::show(page, words.question, words.title, std::move(options));
        const bool confirmed = co_await asking;
        if (!page)
            co_return false;
        _asking = false;
        if (!confirmed || _busy)
            co_return false;
    }
    const QPointer<QWidget> where(page->window());
    _busy = true;
    if (_showBusy)
        _showBusy();
    auto writing = write();
    const std::optional<QString> failure = co_await writing;
    if (!page)
        co_return false;
    _busy = false;
    if (_showBusy)
        _showBusy();
    if (where) {
        if (failure)
            VToast::show(where, *failure, {.kind = VToastKind::danger});
        else
            VToast::show(where, words.done, {.durationMs = words.doneMs, .kind = words.doneKind});
    }
    co_return !failure;
}

} // namespace velmora
