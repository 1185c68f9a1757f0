#include "shared/widgets/v_page_parts.h"

#include "core/router/ui/page_app_bar.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/v_kit_support.h"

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

} // namespace velmora
