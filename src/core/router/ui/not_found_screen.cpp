/*
 * Lays out a page with an app bar and, centred below it, an error text above a button that leads
 * to "/".
 */
#include "core/router/ui/not_found_screen.h"

#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/v_button.h"

#include <QLabel>
#include <QVBoxLayout>

namespace velmora {

NotFoundScreen::NotFoundScreen(QString error, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("notFound"));
    // The router's own page: English whatever the language, laid out left to right.
    setLayoutDirection(Qt::LeftToRight);
    auto *layout = columnIn(this);
    layout->addWidget(new PageAppBar(QStringLiteral("Page Not Found"), this));
    auto *body = columnIn(nullptr, QMargins(24, 24, 24, 24), 8);
    body->addStretch(1);
    _message = new QLabel(std::move(error), this);
    // Shown literally, so a "<b>" in the message stays as typed instead of being read as markup.
    _message->setTextFormat(Qt::PlainText);
    _message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _message->setAlignment(Qt::AlignCenter);
    _message->setWordWrap(true);
    body->addWidget(_message);
    // The router is looked up at the click, not while building: RouterView creates this page
    // without a parent and only then places it.
    _home = new VButton(QStringLiteral("Home"), [this] {
        if (auto router = AppRouter::of(this))
            router->go(QStringLiteral("/"));
    }, {.variant = VButtonVariant::ghost}, this);
    body->addWidget(_home, 0, Qt::AlignHCenter);
    body->addStretch(1);
    layout->addLayout(body, 1);
}

QString NotFoundScreen::message() const
{
    return _message->text();
}

} // namespace velmora
