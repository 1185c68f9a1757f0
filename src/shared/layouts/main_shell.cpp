/*
 * Keeps one stack of routed pages and puts it inside either a phone or a tablet frame, chosen by
 * the width of the window. Showing and resizing the shell check that choice again; when it flips,
 * the pages move to a new frame and the old one is discarded. The same object listens for the
 * application coming back to the foreground to start a sync, and runs the log-out conversation as
 * a coroutine that tests its screen again after each wait.
 */
#include "shared/layouts/main_shell.h"

#include "core/auth/auth_state.h"
#include "core/auth/session_tasks.h"
#include "core/platform/provider_scope.h"
#include "core/platform/task_group.h"
#include "core/sync/engine/sync_providers.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/phone_shell.h"
#include "shared/layouts/shell_support.h"
#include "shared/layouts/tablet_shell.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_toast.h"

#include <QStackedWidget>
#include <QVBoxLayout>

namespace velmora {

MainShell::MainShell(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("mainShell"));
    setAutoFillBackground(true);
    _pages = new QStackedWidget(this);
    AppLifecycle::instance().addObserver(this);
    // The stack has to exist by now, since the frame made here takes it in.
    _chooseLayout();
}

MainShell::~MainShell()
{
    // The observer list outlives this widget and would otherwise keep a dangling pointer.
    AppLifecycle::instance().removeObserver(this);
}

void MainShell::showPage(QWidget *page)
{
    // A page already in the stack is not added twice, just brought to the front again.
    if (_pages->indexOf(page) < 0)
        _pages->addWidget(page);
    _pages->setCurrentWidget(page);
}

QWidget *MainShell::currentPage() const
{
    return _pages->currentWidget();
}

bool MainShell::isTabletLayout() const
{
    return _tablet != nullptr;
}

void MainShell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _chooseLayout();
}

void MainShell::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The constructor may run before the shell sits in its final window, so the width is judged
    // again here.
    _chooseLayout();
}

void MainShell::_chooseLayout()
{
    const QWidget *w = window();
    const bool tablet = ResponsiveContext::isTabletWidth(w ? w->width() : width());
    if (tablet && _tablet)
        return;
    if (!tablet && _phone)
        return;
    // The routed pages move to the new frame; the old frame goes (and with it the phone's hint
    // time).
    _pages->setParent(this);
    // Read before the pointers below change: it is the frame in use until now, or null on the
    // first call.
    QWidget *old = _tablet ? static_cast<QWidget *>(_tablet) : static_cast<QWidget *>(_phone);
    QWidget *frame = tablet ? static_cast<QWidget *>(_tablet = new TabletShell(_pages, this))
                            : static_cast<QWidget *>(_phone = new PhoneShell(_pages, this));
    if (tablet)
        _phone = nullptr;
    else
        _tablet = nullptr;
    if (!layout()) {
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
    }
    layout()->addWidget(frame);
    if (old) {
        layout()->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    frame->show();
    // setParent() hides a widget, so the pages must be shown again after the move.
    _pages->show();
    // The automatic background fill turned on in the constructor paints the shell with this Window
    // colour.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kit::colors(this).background);
    setPalette(pal);
}

void MainShell::handleBackRequest()
{
    if (_phone)
        _phone->handleBackRequest();
}

void MainShell::didChangeAppLifecycleState(AppLifecycleState state)
{
    if (state != AppLifecycleState::resumed)
        return;
    auto *scope = ProviderScope::of(this);
    if (!scope)
        return;
    // The engine's own guards decide whether it runs; it belongs to the session.
    auto engine = scope->read(syncEngineProvider);
    scope->read(sessionTasksProvider)->start(QStringLiteral("sync cycle on resume"), [engine] { return engine->fullSync(); });
}

void MainShell::showLogoutDialog(QWidget *context)
{
    auto *scope = ProviderScope::of(context);
    if (!scope)
        return;
    QPointer<QWidget> guard(context);
    scope->read(backgroundTasksProvider)->start(QStringLiteral("log-out"), [guard] { return _logout(guard); });
}

// The context comes by value as a QPointer, so the coroutine keeps its own copy, which turns null
// when the widget dies during a wait.
QCoro::Task<void> MainShell::_logout(QPointer<QWidget> context)
{
    ResponsiveContext ctx(context);
    auto ask = VConfirmDialog::show(context, ctx.text(QStringLiteral("Are you sure you want to logout?"), QStringLiteral("هل أنت متأكد من تسجيل الخروج؟")),
                                    ctx.text(QStringLiteral("Logout"), QStringLiteral("تسجيل الخروج")),
                                    {.cancelLabel = ctx.text(QStringLiteral("Cancel"), QStringLiteral("إلغاء")),
                                     .confirmLabel = ctx.text(QStringLiteral("Logout"), QStringLiteral("تسجيل الخروج")),
                                     .destructive = true,
                                     .dsIcon = VIconData::logout});
    const bool yes = co_await ask;
    // An answer given after the screen went away changes nothing.
    if (!yes || !context)
        co_return;
    auto *scope = ProviderScope::of(context);
    if (!scope)
        co_return;
    scope->notifier(currentUserProfileProvider)->clear();
    // The text is fetched before the sign-out, while the context is known to exist.
    const QString failed = ctx.text(QStringLiteral("Signed out, but the saved sign-in could not be deleted from this computer"),
                                    QStringLiteral("تم تسجيل الخروج، لكن تعذر حذف بيانات الدخول المحفوظة من هذا الجهاز"));
    auto signOut = scope->notifier(authStateProvider)->logout();
    bool removed = true;
    try {
        co_await signOut;
    } catch (const std::exception &) {
        removed = false; // signed out all the same; the next start deletes it again
    }
    // The sign-out may outlast the screen; without one there is nowhere to show the toast or
    // navigate from.
    if (!context)
        co_return;
    if (!removed)
        VToast::show(context, failed);
    shell::goTo(context, QStringLiteral("/login"));
}

} // namespace velmora
