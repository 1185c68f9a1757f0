#pragma once

// Removing a record from a list or a tree after asking: the destructive question, the store's
// removal on the page's scope, and its outcome told in a toast over the page. A "no", a page gone
// by the answer or one without a scope does nothing; a page gone during the removal is told
// nothing. The row itself leaves when the list it stands in delivers again.
//
//     auto removing = confirmRemoval(this, {.question = ..., .confirm = ..., .done = ..., .errorPrefix = ...},
//         {.destructive = true, .dsIcon = VIconData::trash},
//         [id](ProviderScope &scope) { return scope.read(brandRepositoryProvider)->remove(id); });

#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_toast.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <utility>

class QWidget;

namespace velmora {

class ProviderScope;

struct RemovalWords {
    QString question;
    QString confirm;     // the dialog's heading
    QString done;        // told once removed
    QString errorPrefix; // before the text of any other failure
    VToastKind doneKind = VToastKind::neutral;
};

// A refusal the store words itself (a record that must stay): what to tell and how; none for a
// failure of any other kind.
using RemovalRefusal = std::function<std::optional<std::pair<QString, VToastKind>>(std::exception_ptr)>;

QCoro::Task<void> confirmRemoval(QWidget *page, RemovalWords words, VConfirmOptions options,
                                 std::function<QCoro::Task<void>(ProviderScope &)> remove, RemovalRefusal refusal = {});

} // namespace velmora
