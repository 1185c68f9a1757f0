#include "app_startup.h"
#include "core/api/trusted_certificate.h"
#include "core/platform/provider_scope.h"
#include "velmora_app.h"

#include <QApplication>

#include <memory>

namespace {

// The start-up steps, then the root inside the run's one provider scope.
QCoro::Task<void> startUp(velmora::ProviderScope *scope, std::unique_ptr<velmora::VelmoraApp> *root)
{
    auto prepare = velmora::prepareStartup();
    co_await prepare;
    *root = std::make_unique<velmora::VelmoraApp>(*scope);
    (*root)->show();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velmora"));
    QApplication::setOrganizationName(QStringLiteral("velmora"));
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
