#include "features/contacts/ui/widgets/save_as_share_sheet.h"

#include "core/platform/app_paths.h"
#include "shared/widgets/v_modal.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>

namespace velmora {

namespace {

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
    const QByteArray bytes = source.readAll();
    QSaveFile target(to);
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
    if (!suffix.isEmpty())
        dialog->setDefaultSuffix(suffix);
    g_current = dialog;

    auto outcome = std::make_shared<VModalOutcome>();
    auto end = [outcome](int result) {
        if (outcome->finished)
            return;
        outcome->finished = true;
        outcome->result = result;
        // Resumed from the event loop, never inside the dialog's own signal.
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
        co_return false;
    const QString target = chosen.first();
    // Saving over the offered file itself is already done.
    if (QFileInfo(target).absoluteFilePath() == QFileInfo(request.filePath).absoluteFilePath())
        co_return true;
    const QString error = copyWhole(request.filePath, target);
    if (!error.isEmpty())
        throw ShareException(error);
    co_return true;
}

} // namespace velmora
