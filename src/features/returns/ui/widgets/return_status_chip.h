#pragma once

// A filter chip of the return lists: its label, a check mark while selected, and the colour of the
// status it stands for (none: the theme's primary). Selected, it is filled with that colour at 20 %
// and outlined in it; otherwise outlined in the faint outline colour. Any tap runs its action,
// also while it is selected: the lists have no toggling off but through "View All".

#include "shared/widgets/tone_chip.h"

#include <QColor>

#include <functional>
#include <optional>

namespace velmora {

class ReturnStatusChip : public ToneChip {
    Q_OBJECT
public:
    ReturnStatusChip(QString label, std::optional<QColor> colour, std::function<void()> onTap, QWidget *parent = nullptr);

    QString label() const { return text(); }
    const std::optional<QColor> &colour() const { return _color; }

    QColor fillColor() const;
    QColor borderColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace velmora
