#pragma once

// The one export or import a CSV page runs at a time: while it runs the page shows itself busy, and
// once it has settled the page holds its result or what its failure says.

#include "core/platform/exception_text.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace velmora {

template <typename Result> struct CsvRun {
    bool busy = false;
    std::optional<Result> result;
    std::optional<QString> error; // the failure's text
};

// Runs what `start` begins as `page`'s run (its member `run`): busy with nothing held until it
// settles, then its result or the text `failureText` gives its failure (the exception's own text
// without one). `show` is called after each change; once the page has gone, nothing is.
template <typename Page, typename Result>
QCoro::Task<void> runCsvJob(Page *page, CsvRun<Result> Page::*run, std::function<QCoro::Task<Result>()> start,
                            void (Page::*show)(), std::function<QString(std::exception_ptr)> failureText = {})
{
    QPointer<Page> self(page);
    page->*run = CsvRun<Result>{.busy = true};
    (page->*show)();
    CsvRun<Result> settled;
    try {
        auto job = start();
        settled.result = co_await job;
    } catch (...) {
        settled.error = failureText ? failureText(std::current_exception()) : exceptionText(std::current_exception());
    }
    if (!self)
        co_return;
    self.data()->*run = std::move(settled);
    (self.data()->*show)();
}

// The failure text of a run whose store refuses with a `Refusal` (an export with nothing to write):
// `code`, for the page to word; any other failure says its own text.
template <typename Refusal> std::function<QString(std::exception_ptr)> refusalAs(QString code)
{
    return [code = std::move(code)](std::exception_ptr failure) -> QString {
        try {
            std::rethrow_exception(failure);
        } catch (const Refusal &) {
            return code;
        } catch (...) {
            return exceptionText(std::current_exception());
        }
    };
}

} // namespace velmora
