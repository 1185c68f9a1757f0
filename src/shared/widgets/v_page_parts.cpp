#include "shared/widgets/v_page_parts.h"

#include "core/router/ui/page_app_bar.h"
#include "core/theme/theme_data.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/v_kit_support.h"

#include <QMenu>
#include <QPalette>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora {

QVBoxLayout *pageColumn(QWidget *page)
{
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, kit::colors(page).background);
    page->setPalette(pal);
    auto *layout = columnIn(page);
    return layout;
}

QScrollArea *pageScroll(QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    return scroll;
}

BarredScrollPage barredScrollPage(QWidget *page, const QString &title, bool withContent)
{
    BarredScrollPage parts;
    QVBoxLayout *layout = pageColumn(page);
    parts.bar = new PageAppBar(title, page);
    layout->addWidget(parts.bar);
    parts.scroll = pageScroll(page);
    if (withContent) {
        parts.content = new QWidget(parts.scroll);
        parts.column = new QVBoxLayout(parts.content);
        parts.scroll->setWidget(parts.content);
    }
    layout->addWidget(parts.scroll, 1);
    return parts;
}

QToolButton *barToolButton(const QString &name, const QString &tip, const MaterialIcon &icon, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    if (!tip.isEmpty())
        button->setToolTip(tip);
    button->setIcon(icon.toIcon(kit::colors(parent).text, 20));
    button->setAutoRaise(true);
    return button;
}

MoreMenuButton moreMenuButton(const QString &name, QWidget *parent, int iconSize, QColor color)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setIcon(MaterialIcon::moreVert.toIcon(color.isValid() ? color : ResponsiveContext(parent).theme()->palette.text, iconSize));
    button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    auto *menu = new QMenu(button);
    button->setMenu(menu);
    return {button, menu};
}

} // namespace velmora
