/*
 * Opens dialogs for picking an image or a folder, and shares debug files by copying them into a
 * picked folder. Both pickers set up a window-modal dialog and wait on `awaitFileChoice`. The
 * share sheet calls the folder picker, then copies away from the interface thread; a static
 * initialiser installs it at start-up.
 */
#include "features/settings/ui/widgets/file_pickers.h"

#include "core/platform/app_paths.h"
#include "features/contacts/data/file_share_sheet.h"
#include "features/settings/data/debug_files_share_sheet.h"
#include "shared/widgets/awaited_dialog.h"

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

QCoro::Task<std::optional<QString>> pickImage(QWidget *context)
{
    QPointer<QFileDialog> dialog = new QFileDialog(context ? context->window() : QApplication::activeWindow(), QString(),
                                                   AppPaths::documentsDir(), logoImageFilter());
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setWindowModality(Qt::WindowModal);
    auto running = awaitFileChoice(dialog);
    co_return co_await running;
}

// Empty on success.
QString copyAll(const QStringList &files, const QString &folder)
{
    // Stops at the first failure, and files copied before it stay in the folder.
    for (const QString &from : files) {
        const QString to = QDir(folder).filePath(QFileInfo(from).fileName());
        // A file already in the chosen folder is skipped; otherwise the removal below would delete
        // the source itself.
        if (QFileInfo(to).absoluteFilePath() == QFileInfo(from).absoluteFilePath())
            continue;
        // `QFile::copy` refuses to overwrite, so a file of the same name has to go first.
        QFile::remove(to);
        if (!QFile::copy(from, to))
            return QStringLiteral("Could not copy ") + QFileInfo(from).fileName() + QStringLiteral(" to ") + folder;
    }
    return QString();
}

class FolderShareSheet final : public DebugFilesShareSheet {
public:
    // False means no folder was chosen, a failed copy throws with its message, and true means all
    // files are in place.
    QCoro::Task<bool> share(Request request) override
    {
        auto picking = pickFolder(QApplication::activeWindow(), request.subject);
        const std::optional<QString> folder = co_await picking;
        if (!folder)
            co_return false;
        // The list and folder are captured by value, so the worker has its own copies.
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

// Takes the title by value, so the coroutine holds its own copy across the wait.
QCoro::Task<std::optional<QString>> pickFolder(QWidget *context, QString title)
{
    QPointer<QFileDialog> dialog =
        new QFileDialog(context ? context->window() : QApplication::activeWindow(), title, AppPaths::documentsDir());
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setWindowModality(Qt::WindowModal);
    auto running = awaitFileChoice(dialog);
    co_return co_await running;
}

} // namespace velmora
