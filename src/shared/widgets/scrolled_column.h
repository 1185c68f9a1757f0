#pragma once

// A sheet or form whose fields scroll when the window (or what the on-screen keyboard leaves of
// it) is short: the widget holds only a scroll area, and the fields go in the column inside it.
//
//     const ScrolledColumn form = scrolledColumn(this, QMargins(20, 8, 20, 20), 12);
//     form.column->addWidget(new VText(title, style, form.body));

#include <QMargins>

class QVBoxLayout;
class QWidget;

namespace velmora {

struct ScrolledColumn {
    QWidget *body = nullptr; // the scrolled content: the parent of what goes in the column
    QVBoxLayout *column = nullptr;
};

ScrolledColumn scrolledColumn(QWidget *owner, QMargins margins, int spacing);

} // namespace velmora
