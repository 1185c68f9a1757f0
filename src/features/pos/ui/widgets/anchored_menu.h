#pragma once

// A small menu that drops from a control of the app bar, drawn inside the window (so it shows in
// pictures of the window and needs no window of its own): one row per entry, a check mark before
// the current one. Choosing a row closes it with the row's position; a tap elsewhere or Escape
// closes it without.

#include "shared/widgets/v_modal.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

namespace velmora {

struct AnchoredMenuEntry {
    QString text;
    bool checked = false;
};

class AnchoredMenu : public VModalLayer {
    Q_OBJECT
public:
    static AnchoredMenu *open(QWidget *anchor, QList<AnchoredMenuEntry> entries);

    const QList<AnchoredMenuEntry> &entries() const { return _entries; }
    // Closes the menu with that position.
    void choose(int index);

protected:
    QRect contentGeometry(const QRect &area, qreal t) const override;
    void paintSurface(QPainter &painter, const QRect &contentRect) override;

private:
    AnchoredMenu(QWidget *anchor, QWidget *content, QList<AnchoredMenuEntry> entries);
    QPointer<QWidget> _anchor;
    QList<AnchoredMenuEntry> _entries;
};

} // namespace velmora
