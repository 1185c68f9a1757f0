#pragma once

// The save of a return form: the draft stored, and with "approve" approved next. When the draft is
// stored but its approval fails, the controller keeps the draft's id: the next save approves that
// draft instead of storing the form a second time, until the form changes.
//
//     auto saving = _saver->save([draft](std::shared_ptr<ReturnRepository> r) { return r->createPurchaseReturn(draft); }, true);
//     const ReturnSaveResult result = co_await saving;

#include "features/returns/data/return_repository.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

struct ReturnSaveResult {
    enum class Outcome {
        created,       // stored as a draft
        approved,      // stored and approved
        fullyReturned, // refused: the source document is returned in full (nothing stored)
        failed,        // refused or failed; a draft stored before the failure is kept
    };
    Outcome outcome = Outcome::failed;
    // fullyReturned: the exception's message; failed: the failure's text form.
    QString message;
    // failed past what the source has left: the line and what is left (none: not on the source).
    struct Limit {
        QString lineName;
        std::optional<double> left;
    };
    std::optional<Limit> limit;
    std::optional<QString> returnId;
};

class ReturnSaveController : public std::enable_shared_from_this<ReturnSaveController> {
public:
    using Create = std::function<QCoro::Task<QString>(std::shared_ptr<ReturnRepository>)>;
    using Approve = QCoro::Task<void> (ReturnRepository::*)(QString);

    ReturnSaveController(std::shared_ptr<ReturnRepository> repository, Approve approve);

    bool isSaving() const { return _saving; }
    // The draft stored by a save whose approval then failed.
    const std::optional<QString> &storedDraftId() const { return _storedDraftId; }
    // What the form shows is no longer what the kept draft holds.
    void formChanged() { _storedDraftId.reset(); }

    // Ignored (failed, with no message) while a save runs.
    QCoro::Task<ReturnSaveResult> save(Create create, bool approve);

private:
    std::shared_ptr<ReturnRepository> _repository;
    Approve _approve;
    bool _saving = false;
    std::optional<QString> _storedDraftId;
};

} // namespace velmora
