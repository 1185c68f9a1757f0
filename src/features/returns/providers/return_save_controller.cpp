/*
 * Runs one save of a return form and turns a failed create or approval into an outcome with a
 * message instead of an exception. save() stores a new draft, or takes the id kept from an earlier
 * failed approval, and then approves it through the member function given to the constructor. The
 * saving flag, raised before the first suspension and lowered at the end, keeps two saves from
 * overlapping.
 */
#include "features/returns/providers/return_save_controller.h"

#include "core/platform/exception_text.h"

#include <exception>

namespace velmora {

ReturnSaveController::ReturnSaveController(std::shared_ptr<ReturnRepository> repository, Approve approve)
    : _repository(std::move(repository)), _approve(approve)
{
}

QCoro::Task<ReturnSaveResult> ReturnSaveController::save(Create create, bool approve)
{
    ReturnSaveResult result;
    if (_saving || !_repository)
        co_return result;
    // The save goes on to its end even when the form that started it has closed.
    std::shared_ptr<ReturnSaveController> self = shared_from_this();
    _saving = true;
    std::shared_ptr<ReturnRepository> repository = _repository;
    try {
        QString id;
        // With a kept id, create is not called: if one press stores draft A and its approval
        // throws, the next press goes straight to approving A.
        if (_storedDraftId) {
            id = *_storedDraftId;
        } else {
            auto creating = create(repository);
            id = co_await creating;
        }
        // Set before the approval, so a failed approval still reports which draft was stored.
        result.returnId = id;
        if (approve) {
            // Kept until the approval has gone through: a second press approves this draft.
            _storedDraftId = id;
            auto approving = std::invoke(_approve, *repository, id);
            co_await approving;
            _storedDraftId.reset();
            result.outcome = ReturnSaveResult::Outcome::approved;
        } else {
            result.outcome = ReturnSaveResult::Outcome::created;
        }
    } catch (const ReturnLimitException &e) {
        result.outcome = ReturnSaveResult::Outcome::failed;
        result.message = exceptionText(std::current_exception());
        result.limit = ReturnSaveResult::Limit{e.lineName(), e.left()};
    } catch (const InvoiceFullyReturnedException &e) {
        result.outcome = ReturnSaveResult::Outcome::fullyReturned;
        result.message = e.message();
    } catch (...) {
        result.outcome = ReturnSaveResult::Outcome::failed;
        result.message = exceptionText(std::current_exception());
    }
    _saving = false;
    co_return result;
}

} // namespace velmora
