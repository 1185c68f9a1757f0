/*
 * Catches a MoneyRangeError thrown out of an event handler, logs it and tells the user by a toast,
 * so that the event loop goes on. Other exceptions pass through.
 */
#include "velmora_application.h"

#include "core/l10n/app_localizations.h"
#include "core/platform/debug_log.h"
#include "core/utils/money.h"
#include "shared/widgets/v_toast.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace velmora {

VelmoraApplication::VelmoraApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool VelmoraApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const MoneyRangeError &e) {
        debugLog(QStringLiteral("App"), QStringLiteral("an action was refused: ") + QString::fromUtf8(e.what()));
        // Shown once the handler that failed is left, on the window the user acts in.
        QPointer<QWidget> window = activeWindow();
        // A zero timer runs on a later turn of the event loop; the QPointer turns null if the
        // window is destroyed before then, and is null from the start with no active window.
        QTimer::singleShot(0, this, [window] {
            if (!window)
                return;
            const bool english = AppLocalizations::englishAt(window);
            VToast::show(window,
                         english ? QStringLiteral("The amount is larger than the program can hold; nothing was changed")
                                 : QStringLiteral("المبلغ أكبر مما يمكن للبرنامج حفظه؛ لم يتغير شيء"),
                         {.kind = VToastKind::danger});
        });
        // The event counts as not handled, since its handler was cut short.
        return false;
    }
}

} // namespace velmora
