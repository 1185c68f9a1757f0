#include "shared/widgets/v_page_parts.h"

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
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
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
