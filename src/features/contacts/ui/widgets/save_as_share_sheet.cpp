/*
 * Copies an offered file to a place the user picks in a save dialog, and registers itself as the
 * platform's share sheet while static objects are initialised, before any caller asks. share()
 * checks that the file exists, offers its name in the documents folder, suspends until the dialog
 * is answered and then copies the file with copyWhole(). The dialog last opened is kept in a
 * file-wide weak pointer, which current() reads.
 */
#include "features/contacts/ui/widgets/save_as_share_sheet.h"

#include "core/platform/app_paths.h"
#include "shared/widgets/awaited_dialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>

namespace velmora {

namespace {

// A QPointer turns null by itself once the dialog is destroyed, so nothing here has to clear it.
QPointer<QFileDialog> g_current;

// Every program that links the widgets shares files through this dialog.
[[maybe_unused]] const bool g_installed = [] {
    FileShareSheet::installPlatformSheet([] { return std::make_shared<SaveAsShareSheet>(); });
    return true;
}();

// Empty on success. The copy appears under its name only once complete, so a full disk never
// leaves half a file where the user's earlier one stood.
QString copyWhole(const QString &from, const QString &to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return QStringLiteral("Could not read ") + from + QStringLiteral(": ") + source.errorString();
    // Held in memory as a whole, so that a write shorter than the file can be told by its byte
    // count.
    const QByteArray bytes = source.readAll();
    QSaveFile target(to);
    // QSaveFile writes beside the target and replaces it in commit(); after an earlier failure
    // commit() is not reached and the existing file stays.
    if (!target.open(QIODevice::WriteOnly) || target.write(bytes) != bytes.size() || !target.commit())
        return QStringLiteral("Could not write ") + to + QStringLiteral(": ") + target.errorString();
    return QString();
}

} // namespace

QFileDialog *SaveAsShareSheet::current()
{
    return g_current.data();
}

QString SaveAsShareSheet::filterFor(const QString &mediaType, const QString &fileName)
{
    if (mediaType == QLatin1String("application/pdf"))
        return QStringLiteral("PDF (*.pdf)");
    if (mediaType == QLatin1String("text/csv"))
        return QStringLiteral("CSV (*.csv)");
    if (mediaType.contains(QLatin1String("spreadsheetml")))
        return QStringLiteral("Excel (*.xlsx)");
    const QString suffix = QFileInfo(fileName).suffix();
    // "notes.txt" gives "*.txt (*.txt)"; suffix() takes only what follows the last dot, so
    // "a.tar.gz" gives "gz".
    return suffix.isEmpty() ? QStringLiteral("* (*)") : QStringLiteral("*.") + suffix + QStringLiteral(" (*.") + suffix + u')';
}

QCoro::Task<bool> SaveAsShareSheet::share(Request request)
{
    if (!QFileInfo::exists(request.filePath))
        throw ShareException(QStringLiteral("The file to share is missing: ") + request.filePath);
    const QString name = QFileInfo(request.filePath).fileName();
    QPointer<QFileDialog> dialog = new QFileDialog(QApplication::activeWindow(), request.subject,
                                                   QDir(AppPaths::documentsDir()).filePath(name),
                                                   filterFor(request.mediaType, name));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setWindowModality(Qt::WindowModal);
    const QString suffix = QFileInfo(name).suffix();
    // With "report.pdf" on offer, a typed "march" becomes "march.pdf".
    if (!suffix.isEmpty())
        dialog->setDefaultSuffix(suffix);
    g_current = dialog;

    auto choosing = awaitFileChoice(dialog);
    const std::optional<QString> chosen = co_await choosing;
    // Closing the dialog is an answer, not an error: only a missing file or a failed copy throws.
    if (!chosen)
        co_return false;
    const QString target = *chosen;
    // Saving over the offered file itself is already done.
    if (QFileInfo(target).absoluteFilePath() == QFileInfo(request.filePath).absoluteFilePath())
        co_return true;
    const QString error = copyWhole(request.filePath, target);
    if (!error.isEmpty())
        throw ShareException(error);
    co_return true;
}

} // namespace velmora
