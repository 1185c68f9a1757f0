#include "core/platform/provider_scope.h"
#include "velmora_app.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velmora"));
    QApplication::setOrganizationName(QStringLiteral("velmora"));

    // Every long-lived service lives in this one scope and is created at its first read.
    velmora::ProviderScope scope;
    velmora::VelmoraApp root(scope);
    root.show();
    const int code = QApplication::exec();
    scope.disposeAll();
    return code;
}
