#pragma once

// A sheet of the system that the logic hands written files to and only the widgets library can
// show (a "Save as" dialog, a dialog that names the file and opens its folder, ...). The widgets
// library installs its maker once at start; until then, and in a build without widgets, the sheet
// refuses every request with ShareException. Tests put their own sheet in the scope instead.
//
//     struct ExportShare { QString filePath; QString subject; };
//     class ExportShareSheet : public ShareSheetOf<ExportShareSheet, ExportShare, bool> {};
//     ExportShareSheet::installPlatformSheet([] { return std::make_shared<ExportSaveDialog>(); });

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>
#include <type_traits>

namespace velmora {

// A file that could not be handed on; the message says why.
class ShareException : public std::runtime_error {
public:
    explicit ShareException(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// `Sheet` is the class deriving from this one; `Answer` what share() completes with.
template <typename Sheet, typename ShareRequest, typename Answer> class ShareSheetOf {
public:
    using Request = ShareRequest;
    using Maker = std::function<std::shared_ptr<Sheet>()>;

    virtual ~ShareSheetOf() = default;

    // Completes once the sheet has been closed; fails (ShareException) when it could not be shown
    // or could not hand the file on.
    virtual QCoro::Task<Answer> share(Request request) = 0;

    // The sheet of the running program.
    static std::shared_ptr<Sheet> platformSheet()
    {
        if (const Maker &maker = installed())
            return maker();
        return std::make_shared<Refusing>();
    }

    // Called once by the library that brings the sheet.
    static void installPlatformSheet(Maker maker) { installed() = std::move(maker); }

private:
    class Refusing final : public Sheet {
    public:
        QCoro::Task<Answer> share(Request) override
        {
            throw ShareException(QStringLiteral("Sharing is not available in this build"));
            if constexpr (std::is_void_v<Answer>)
                co_return;
            else
                co_return Answer{};
        }
    };

    static Maker &installed()
    {
        static Maker maker;
        return maker;
    }
};

} // namespace velmora
