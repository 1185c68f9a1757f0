#include "features/products/ui/widgets/product_list_parts.h"

#include "shared/extensions/responsive_context.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QScrollArea>
#include <QToolButton>

namespace velmora {

QScrollArea *productChipRow(QWidget *parent, QHBoxLayout **layout)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *inner = new QWidget;
    *layout = new QHBoxLayout(inner);
    (*layout)->setContentsMargins(16, 4, 16, 4);
    (*layout)->setSpacing(8);
    scroll->setWidget(inner);
    scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return scroll;
}

void clearChipRow(QHBoxLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
}

QString productCategoryLabel(const Category &c, bool rtl)
{
    return rtl && c.nameAr && !c.nameAr->isEmpty() ? *c.nameAr : c.name;
}

QToolButton *productMenuButton(MaterialIcon icon, QWidget *parent, QMenu **menu)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setIcon(icon.toIcon(ResponsiveContext(parent).theme()->palette.text, 20));
    *menu = new QMenu(button);
    button->setMenu(*menu);
    return button;
}

} // namespace velmora
