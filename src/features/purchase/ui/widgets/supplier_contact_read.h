#pragma once

// The supplier a purchase document names, read for its name: a row that cannot be read shows
// without one rather than failing the card or sheet around it. Read as the document names it, so
// a supplier whose delete still waits for the server keeps its name there.

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "features/contacts/data/contact_repository.h"

#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>

namespace velmora {

inline QCoro::Task<std::optional<Contact>> readSupplierContact(std::shared_ptr<ContactRepository> contacts, QString id, QString component)
{
    if (!contacts)
        co_return std::nullopt;
    try {
        auto reading = contacts->getNamedById(id);
        co_return co_await reading;
    } catch (...) {
        debugLog(component, exceptionText(std::current_exception()));
    }
    co_return std::nullopt;
}

} // namespace velmora
