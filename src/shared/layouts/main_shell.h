#pragma once

#include "app_lifecycle.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class QStackedWidget;

namespace velmora {

class PhoneShell;
class TabletShell;

// The frame around every signed-in screen. Under 600 logical pixels of window width it is the
// phone layout (a bottom bar of up to four tabs and a round point-of-sale button docked in its
// middle); from 600 on the tablet layout (a 260-wide sidebar of navigation groups with the sync
// pill, the point-of-sale button and the logout entry). What it offers follows the signed-in
// user's rights. When the application comes back to the foreground it starts a sync cycle.
class MainShell : public QWidget, public AppLifecycleObserver {
    Q_OBJECT
public:
    explicit MainShell(QWidget *parent = nullptr);
    ~MainShell() override;

    // Shows a routed page; pages shown before stay built until the router drops them.
    void showPage(QWidget *page);
    QWidget *currentPage() const;
    bool isTabletLayout() const;

    // A back request the router did not handle: on the phone, anywhere but the dashboard leads
    // there; on the dashboard the first request shows a hint and a second within 2 seconds closes
    // the application. The tablet layout ignores it.
    void handleBackRequest();

    void didChangeAppLifecycleState(AppLifecycleState state) override;

    // Asks for confirmation, then clears the profile, starts the sign-out and goes to "/login".
    // The module hub signs out the same way.
    static void showLogoutDialog(QWidget *context);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    static QCoro::Task<void> _logout(QPointer<QWidget> context);
    void _chooseLayout();

    QStackedWidget *_pages;
    QPointer<PhoneShell> _phone;
    QPointer<TabletShell> _tablet;
};

} // namespace velmora
