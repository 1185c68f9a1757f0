/*
 * Keeps icon colours as dynamic properties on widgets and on the application object, and finds the
 * one in force by walking up from a widget through its parents. Changing a container's colour
 * repaints it and its descendants, and changing the application's repaints every widget.
 * setToolBarColor() only stores its value, so existing icons show it at their next repaint.
 */
#include "core/theme/ui/icon_theme.h"

#include <QApplication>
#include <QToolBar>

namespace velmora {

namespace {
constexpr const char *kIconColor = "velmora.iconColor";
constexpr const char *kToolBarIconColor = "velmora.toolBarIconColor";

std::optional<QColor> applicationProperty(const char *name)
{
    if (auto *app = QCoreApplication::instance()) {
        const QVariant v = app->property(name);
        if (v.isValid())
            return v.value<QColor>();
    }
    return std::nullopt;
}

void repaintAll(QWidget *container)
{
    container->update();
    for (QWidget *child : container->findChildren<QWidget *>())
        child->update();
}
} // namespace

void IconTheme::set(QWidget *container, const QColor &color)
{
    container->setProperty(kIconColor, color);
    repaintAll(container);
}

void IconTheme::clear(QWidget *container)
{
    // Setting an invalid QVariant removes the dynamic property, so of() looks further up again.
    container->setProperty(kIconColor, QVariant());
    repaintAll(container);
}

std::optional<QColor> IconTheme::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(kIconColor);
        if (v.isValid())
            return v.value<QColor>();
        // A colour set on the toolbar itself was found just above and wins over the shared toolbar
        // colour.
        if (qobject_cast<const QToolBar *>(w)) {
            if (auto c = applicationProperty(kToolBarIconColor))
                return c;
        }
    }
    return applicationProperty(kIconColor);
}

void IconTheme::setApplicationColor(const QColor &color)
{
    if (auto *app = QCoreApplication::instance())
        app->setProperty(kIconColor, color.isValid() ? QVariant(color) : QVariant());
    for (QWidget *w : QApplication::allWidgets())
        w->update();
}

void IconTheme::setToolBarColor(const QColor &color)
{
    if (auto *app = QCoreApplication::instance())
        app->setProperty(kToolBarIconColor, color.isValid() ? QVariant(color) : QVariant());
}

void IconTheme::clearApplicationColor()
{
    setToolBarColor(QColor());
    setApplicationColor(QColor());
}

} // namespace velmora
