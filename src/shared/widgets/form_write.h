#pragma once

// A form's write (what a sheet's or a form screen's Save stores): the form says it is saving while
// the write runs, and a failure is said on the form, which stays open to try again.

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class QWidget;

namespace velmora {

// True once written while the form still stands; the caller then closes or leaves it.
QCoro::Task<bool> writeForm(QWidget *form, std::function<void(bool saving)> setSaving, std::function<QCoro::Task<void>()> write,
                            QString errorPrefix);
// The write of a form that adds a record or edits one: `update(record)` for an edit, else
// `create()`; either returns the repository's task.
template <typename Record, typename Update, typename Create>
std::function<QCoro::Task<void>()> addOrEdit(std::optional<Record> record, Update update, Create create)
{
    return [record = std::move(record), update = std::move(update), create = std::move(create)]() -> QCoro::Task<void> {
        if (record) {
            auto updating = update(*record);
            co_await updating;
        } else {
            auto creating = create();
            co_await creating;
        }
    };
}
// Ends the sheet the form stands in with true, then says `done` on the window unless it is empty.
void finishSheet(QWidget *form, const QString &done = QString());
// Leaves a form screen once it is written: back to the page it was opened from, or to `fallback`
// when there is none; then says `done` on the window unless it is empty.
void leaveForm(QWidget *form, const QString &fallback, const QString &done = QString());

} // namespace velmora
