#include "app_instance_lock.h"
#include "app_startup.h"
#include "core/api/trusted_certificate.h"
#include "core/platform/private_files.h"
#include "core/platform/provider_scope.h"
#include "velmora_app.h"
#include "velmora_application.h"

#include <QApplication>
#include <QMessageBox>

#include <memory>

namespace {

// Tells the user why the program does not start, and ends it when the message is closed.
void refuseStart(const QString &text)
{
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Velmora"), text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, qApp, [] { QApplication::exit(1); });
    box->open();
}

// The start-up steps, then the root inside the run's one provider scope.
QCoro::Task<void> startUp(velmora::ProviderScope *scope, std::unique_ptr<velmora::VelmoraApp> *root)
{
    auto prepare = velmora::prepareStartup();
    const QString refusal = co_await prepare;
    if (!refusal.isEmpty()) {
        refuseStart(refusal);
        co_return;
    }
    *root = std::make_unique<velmora::VelmoraApp>(*scope);
    (*root)->show();
}

} // namespace

int main(int argc, char *argv[])
{
    // Before the first file is made: the lock, the preferences, the database.
    velmora::PrivateFiles::restrictNewFiles();
    velmora::VelmoraApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velmora"));
    QApplication::setOrganizationName(QStringLiteral("velmora"));

    // Before anything reads or writes the data folder.
    velmora::AppInstanceLock instance;
    if (!instance.tryAcquire()) {
        refuseStart(velmora::secondCopyText());
        return QApplication::exec();
    }

    // Before any connection is made, so every client checks against the same authorities.
    velmora::trustCertificateFromEnvironment();

    // Every long-lived service lives in this one scope and is created at its first read.
    velmora::ProviderScope scope;
    std::unique_ptr<velmora::VelmoraApp> root;
    startUp(&scope, &root);
    const int code = QApplication::exec();
    root.reset();
    scope.disposeAll();
    return code;
}
