/*
 * Hands out the print dialog through a replaceable factory: an installed one is called on each
 * request, otherwise a fallback is made whose open fails.
 */
#include "features/pos/data/system_print_dialog.h"

namespace velmora {

namespace {

class NoPrintDialog final : public SystemPrintDialog {
public:
    QCoro::Task<bool> open(QString, QPageSize, PaintPage, std::shared_ptr<CancelToken>) override
    {
        throw PrintException(QStringLiteral("No print dialog is available"));
        // Never reached, but it makes this a coroutine, so the exception arrives at the co_await,
        // not at the call.
        co_return false;
    }
};

std::function<std::shared_ptr<SystemPrintDialog>()> &factory()
{
    static std::function<std::shared_ptr<SystemPrintDialog>()> f;
    return f;
}

} // namespace

std::shared_ptr<SystemPrintDialog> SystemPrintDialog::platformDialog()
{
    if (auto &f = factory())
        return f();
    return std::make_shared<NoPrintDialog>();
}

void SystemPrintDialog::installPlatformDialog(std::function<std::shared_ptr<SystemPrintDialog>()> f)
{
    factory() = std::move(f);
}

} // namespace velmora
