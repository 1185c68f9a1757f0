/*
 * Creates the bar with its tabs in label order, so a tab's index is its label's index in the list.
 */
#include "shared/widgets/spread_tab_bar.h"

#include <QTabBar>

namespace velmora {

QTabBar *spreadTabBar(QWidget *parent, const char *name, const QStringList &labels)
{
    auto *tabs = new QTabBar(parent);
    tabs->setObjectName(QLatin1String(name));
    tabs->setExpanding(true);
    tabs->setDrawBase(false);
    for (const QString &label : labels)
        tabs->addTab(label);
    return tabs;
}

} // namespace velmora
