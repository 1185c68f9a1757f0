#include "velmora_app.h"

#include "core/platform/provider_scope.h"

namespace velmora {

VelmoraApp::VelmoraApp(ProviderScope &scope, QWidget *parent) : QMainWindow(parent), _scope(scope)
{
    setWindowTitle(QStringLiteral("velmora"));
    _scope.bind(this);
    resize(1280, 800);
}

} // namespace velmora
