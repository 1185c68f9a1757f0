/*
 * Chooses the share sheet for debug files: the installed factory makes one at each call, and
 * without a factory a refusing sheet is returned.
 */
#include "features/settings/data/debug_files_share_sheet.h"

#include "features/contacts/data/file_share_sheet.h"

namespace velmora {

namespace {

class UnavailableDebugShareSheet final : public DebugFilesShareSheet {
public:
    QCoro::Task<bool> share(Request) override
    {
        throw ShareException(QStringLiteral("Sharing is not available in this build"));
        // Never reached, but co_return makes this a coroutine: the exception is kept in the task
        // and surfaces when it is awaited.
        co_return false;
    }
};

std::function<std::shared_ptr<DebugFilesShareSheet>()> &factory()
{
    // Created on first use, so installing does not depend on the initialisation order of other
    // globals.
    static std::function<std::shared_ptr<DebugFilesShareSheet>()> f;
    return f;
}

} // namespace

std::shared_ptr<DebugFilesShareSheet> DebugFilesShareSheet::platformSheet()
{
    if (factory())
        return factory()();
    return std::make_shared<UnavailableDebugShareSheet>();
}

void DebugFilesShareSheet::installPlatformSheet(std::function<std::shared_ptr<DebugFilesShareSheet>()> f)
{
    factory() = std::move(f);
}

} // namespace velmora
