#pragma once

// The tab bar of a card or a page: its tabs share the whole width, with no base line drawn under
// them.
//
//     _tabs = spreadTabBar(body, "activityTabs", {ctx.text("Sales", "المبيعات"), ctx.text("Stock", "المخزون")});

#include <QStringList>

class QTabBar;
class QWidget;

namespace velmora {

// One tab for each label, in order; `name` is the bar's object name.
QTabBar *spreadTabBar(QWidget *parent, const char *name, const QStringList &labels);

} // namespace velmora
