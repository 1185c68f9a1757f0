/*
 * Makes a share sheet through the last installed factory, called afresh on each request, or falls
 * back to a sheet that refuses.
 */
#include "features/contacts/data/file_share_sheet.h"

namespace velmora {

namespace {

class UnavailableShareSheet final : public FileShareSheet {
public:
    QCoro::Task<bool> share(Request) override
    {
        throw ShareException(QStringLiteral("Sharing is not available in this build"));
        // Not reached, but it makes the body a coroutine, so the exception surfaces when the task
        // is awaited.
        co_return false;
    }
};

std::function<std::shared_ptr<FileShareSheet>()> &factory()
{
    static std::function<std::shared_ptr<FileShareSheet>()> f;
    return f;
}

} // namespace

std::shared_ptr<FileShareSheet> FileShareSheet::platformSheet()
{
    if (factory())
        return factory()();
    return std::make_shared<UnavailableShareSheet>();
}

void FileShareSheet::installPlatformSheet(std::function<std::shared_ptr<FileShareSheet>()> f)
{
    factory() = std::move(f);
}

} // namespace velmora
