#pragma once

// The steps of one document (approve, confirm, receive, cancel...), one at a time: the question,
// the write once it is confirmed, and how the write ended told in a toast over the window. While a
// step is asked about or runs, no other starts; the page redraws its buttons as a step starts and
// ends running. A page gone by the answer runs nothing; one gone during the write is told nothing.
//
//     auto running = _steps.run({.title = heading, .question = question, .done = done}, {.destructive = true},
//                               [repository, id] { return failureOf(repository->cancel(id)); });
//     if (co_await running)
//         ...; // went through, and the page is still there

#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_toast.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace velmora {

struct DocumentStepWords {
    QString title;     // the question's heading
    QString question;
    QString done;      // told once the step went through
    VToastKind doneKind = VToastKind::ok;
    int doneMs = 2600;
    bool asks = true;  // false: a step that needs no confirming runs at once
};

class DocumentSteps {
public:
    // The steps of `page`, which owns this; `showBusy` redraws what shows a step running.
    explicit DocumentSteps(QWidget *page, std::function<void()> showBusy = {});

    // A step's write runs.
    bool busy() const { return _busy; }
    // Neither asking about a step nor running one.
    bool idle() const { return !_busy && !_asking; }

    // Asks, then makes and awaits the write, which yields the text of its failure or none when it
    // went through. Nothing while another step is asked about or runs. True when the step went
    // through and the page is still there.
    QCoro::Task<bool> run(DocumentStepWords words, VConfirmOptions options,
                          std::function<QCoro::Task<std::optional<QString>>()> write);

private:
    QPointer<QWidget> _page;
    std::function<void()> _showBusy;
    bool _busy = false;
    bool _asking = false;
};

} // namespace velmora
