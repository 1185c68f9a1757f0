#include "features/settings/ui/widgets/file_pickers.h"

#include "core/platform/app_paths.h"
#include "features/contacts/data/file_share_sheet.h"
#include "features/settings/data/debug_files_share_sheet.h"
#include "shared/widgets/v_modal.h"

#include <QApplication>
#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace velmora {

namespace {

QCoro::Task<std::optional<QString>> runDialog(QPointer<QFileDialog> dialog)
{
    auto outcome = std::make_shared<VModalOutcome>();
    auto end = [outcome](int result) {
        if (outcome->finished)
            return;
        outcome->finished = true;
        outcome->result = result;
        if (auto waiter = std::exchange(outcome->waiter, {}))
            QMetaObject::invokeMethod(qApp, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    };
    QObject::connect(dialog, &QDialog::finished, dialog, end);
    QObject::connect(dialog, &QObject::destroyed, qApp, [end] { end(QDialog::Rejected); });
    dialog->open();
    VModalAwaiter closed{outcome};
    co_await closed;
    QStringList chosen;
    if (dialog)
        chosen = dialog->selectedFiles();
    delete dialog.data();
    const int *result = std::any_cast<int>(&outcome->result);
    if (!result || *result != QDialog::Accepted || chosen.isEmpty())
        co_return std::nullopt;
    co_return chosen.first();
}

QCoro::Task<std::optional<QString>> pickImage(QWidget *context)
{
    QPointer<QFileDialog> dialog = new QFileDialog(context ? context->window() : QApplication::activeWindow(), QString(),
                                                   AppPaths::documentsDir(), logoImageFilter());
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setWindowModality(Qt::WindowModal);
    auto running = runDialog(dialog);
    co_return co_await running;
}

// Empty on success.
QString copyAll(const QStringList &files, const QString &folder)
{
    for (const QString &from : files) {
        const QString to = QDir(folder).filePath(QFileInfo(from).fileName());
        if (QFileInfo(to).absoluteFilePath() == QFileInfo(from).absoluteFilePath())
            continue;
        QFile::remove(to);
        if (!QFile::copy(from, to))
            return QStringLiteral("Could not copy ") + QFileInfo(from).fileName() + QStringLiteral(" to ") + folder;
    }
    return QString();
}

class FolderShareSheet final : public DebugFilesShareSheet {
public:
    QCoro::Task<bool> share(Request request) override
    {
        auto picking = pickFolder(QApplication::activeWindow(), request.subject);
        const std::optional<QString> folder = co_await picking;
        if (!folder)
            co_return false;
        auto copying = QtConcurrent::run([files = request.filePaths, target = *folder] { return copyAll(files, target); });
        const QString error = co_await copying;
        if (!error.isEmpty())
            throw ShareException(error);
        co_return true;
    }
};

[[maybe_unused]] const bool g_installed = [] {
    DebugFilesShareSheet::installPlatformSheet([] { return std::make_shared<FolderShareSheet>(); });
    return true;
}();

} // namespace

const Provider<ImageFilePicker> logoImagePickerProvider{"logoImagePickerProvider",
                                                        [](Ref &) -> ImageFilePicker { return &pickImage; }};

QString logoImageFilter()
{
    return QStringLiteral("Images (*.jpg *.jpeg *.png *.bmp *.webp *.gif *.tif *.tiff *.apng)");
}

QCoro::Task<std::optional<QString>> pickFolder(QWidget *context, QString title)
{
    QPointer<QFileDialog> dialog =
        new QFileDialog(context ? context->window() : QApplication::activeWindow(), title, AppPaths::documentsDir());
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setWindowModality(Qt::WindowModal);
    auto running = runDialog(dialog);
    co_return co_await running;
}

} // namespace velmora
