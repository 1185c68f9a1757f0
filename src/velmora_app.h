#pragma once

#include <QMainWindow>

namespace velmora {

class ProviderScope;

// The root window of the program, built inside the run's one provider scope.
class VelmoraApp : public QMainWindow {
    Q_OBJECT
public:
    explicit VelmoraApp(ProviderScope &scope, QWidget *parent = nullptr);

private:
    ProviderScope &_scope;
};

} // namespace velmora
