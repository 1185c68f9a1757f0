#pragma once

#include <QApplication>

namespace velmora {

// The program's application object. An amount beyond what Money holds that reaches an event
// handler (a total no field bounded, an old row past today's bounds) refuses that one action with a
// message instead of ending the program: every write runs in a transaction of its own, so nothing
// of the action was kept.
class VelmoraApplication : public QApplication {
    Q_OBJECT
public:
    VelmoraApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace velmora
