#pragma once

// A small menu that drops from a control of the app bar, drawn inside the window (so it shows in
// pictures of the window and needs no window of its own): one row per entry, a check mark before
// the current one. Choosing a row closes it with the row's position; a tap elsewhere or Escape
// closes it without.

#include "shared/widgets/anchored_menu_layer.h"

#include <QList>
#include <QString>

namespace velmora {

struct AnchoredMenuEntry {
    QString text;
    bool checked = false;
};

class AnchoredMenu : public AnchoredMenuLayer {
    Q_OBJECT
public:
    static AnchoredMenu *open(QWidget *anchor, QList<AnchoredMenuEntry> entries);

    const QList<AnchoredMenuEntry> &entries() const { return _entries; }

protected:
    void chosen(int index) override { finish(index); }

private:
    AnchoredMenu(QWidget *anchor, QWidget *content, QList<AnchoredMenuEntry> entries);
    QList<AnchoredMenuEntry> _entries;
};

} // namespace velmora
