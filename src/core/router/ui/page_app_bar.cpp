/*
 * Builds a toolbar with a back button and a title and keeps the button in step with the router.
 * Being shown, a theme or direction change and a new fallback location all lead to one refresh,
 * which sets the button's visibility and redraws its icon. A click asks the router afresh and
 * prefers a pop to the fallback.
 */
#include "core/router/ui/page_app_bar.h"

#include "core/router/app_router.h"
#include "core/theme/theme_provider.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_icons.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace velmora {

namespace {
QIcon chevron(bool rtl, const QColor &color)
{
    // 48 device pixels at ratio 2 make a 24 by 24 logical picture, hence the smaller rectangle
    // below. The ratio must be set before the painter opens.
    QPixmap pm(QSize(48, 48));
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    VIconPainter::paint(p, QRectF(0, 0, 24, 24), rtl ? VIconData::chevRight : VIconData::chevLeft, color);
    return QIcon(pm);
}
} // namespace

PageAppBar::PageAppBar(QString title, QWidget *parent) : QToolBar(parent)
{
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(20, 20));
    setMinimumHeight(56);
    _back = new QToolButton(this);
    _back->setObjectName(QStringLiteral("back"));
    _back->setAutoRaise(true);
    connect(_back, &QToolButton::clicked, this, &PageAppBar::_goBack);
    // A toolbar shows and hides a widget through its action, so _refresh needs the action, not the
    // button.
    _backAction = addWidget(_back);
    _title = new QLabel(std::move(title), this);
    _title->setProperty("title", true);
    _title->setTextFormat(Qt::PlainText);
    addWidget(_title);
    ResponsiveContext::watchTheme(this, [this](const ThemeData &) { _refresh(); });
}

void PageAppBar::setTitle(const QString &title)
{
    _title->setText(title);
}

QString PageAppBar::title() const
{
    return _title->text();
}

void PageAppBar::setFallbackLocation(QString location)
{
    _fallback = std::move(location);
    _refresh();
}

void PageAppBar::addTrailing(QWidget *widget)
{
    auto *spacer = new QWidget(this);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addWidget(spacer);
    addWidget(widget);
}

void PageAppBar::showEvent(QShowEvent *event)
{
    QToolBar::showEvent(event);
    // RouterView places a screen only after building it, so the router is looked up again once the
    // bar is shown.
    _refresh();
}

void PageAppBar::changeEvent(QEvent *event)
{
    QToolBar::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        _refresh();
}

void PageAppBar::_refresh()
{
    auto router = AppRouter::of(this);
    const bool canGoBack = (router && router->canPop()) || !_fallback.isEmpty();
    _backAction->setVisible(canGoBack);
    ResponsiveContext ctx(this);
    _back->setIcon(chevron(layoutDirection() == Qt::RightToLeft, ctx.theme()->appBarTheme.iconColor));
}

void PageAppBar::_goBack()
{
    auto router = AppRouter::of(this);
    if (!router)
        return;
    if (router->canPop())
        router->pop();
    else if (!_fallback.isEmpty())
        router->go(_fallback);
}

} // namespace velmora
