/*
 * Builds the page behind "/scanner": an app bar over a centred icon and a fixed message. The route
 * reads the mode from the query, and the screen stores it without letting it change the page. The
 * constructor lays out the widgets, then registers two watchers, one setting the bar's title by
 * language and one restyling the icon and message by theme. The watchers use those widgets, so
 * they are registered after them.
 */
#include "features/scanner/ui/scanner_screen.h"

#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/screen_registry.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/material_icon.h"

#include <QLabel>
#include <QVBoxLayout>

namespace velmora {

ScannerScreen::ScannerScreen(ScanMode mode, QWidget *parent) : QWidget(parent), _mode(mode)
{
    setObjectName(QStringLiteral("scanner"));
    auto *layout = columnIn(this);
    _bar = new PageAppBar(QString(), this);
    // Opened with go instead of push, back still leads somewhere.
    _bar->setFallbackLocation(QStringLiteral("/dashboard"));
    layout->addWidget(_bar);

    auto *body = new QVBoxLayout;
    // Equal stretches above and below keep the icon and message in the middle of the space under
    // the bar.
    body->addStretch(1);
    QColor iconColor = ResponsiveContext(this).theme()->palette.textMuted;
    iconColor.setAlphaF(0.3f); // the muted text colour at 30%
    auto *icon = new MaterialIconView(MaterialIcon::noPhotography, 64, iconColor, this);
    body->addWidget(icon, 0, Qt::AlignHCenter);
    body->addSpacing(16);
    // English in both languages.
    _message = new QLabel(QStringLiteral("Camera scanner is not supported on this platform"), this);
    _message->setAlignment(Qt::AlignCenter);
    _message->setWordWrap(true);
    body->addWidget(_message);
    body->addStretch(1);
    layout->addLayout(body, 1);

    ResponsiveContext::watchL10n(this, [this](const AppLocalizations &l10n) {
        _bar->setTitle(l10n.choose(QStringLiteral("Barcode Scanner"), QStringLiteral("ماسح الباركود")));
    });
    ResponsiveContext::watchTheme(this, [this, icon](const ThemeData &theme) {
        QColor faded = theme.palette.textMuted;
        faded.setAlphaF(0.3f);
        icon->setColor(faded);
        _message->setFont(theme.textTheme.bodyMedium.font());
        // name() gives the colour as #rrggbb without its alpha, so the message is drawn opaque
        // while the icon is faded.
        _message->setStyleSheet(QStringLiteral("color: %1;").arg(theme.palette.textMuted.name()));
    });
}

QString ScannerScreen::message() const
{
    return _message->text();
}

namespace {
const ScreenRegistration scannerRoutes{
    {"/scanner", [](const RouteMatch &m) -> QWidget * {
         return new ScannerScreen(scanModeFromQuery(m.queryParameter(QStringLiteral("mode"))));
     }},
};
} // namespace

} // namespace velmora
