#pragma once

// A filter chip of the return lists: its label, a check mark while selected, and the colour of the
// status it stands for (none: the theme's primary). Selected, it is filled with that colour at 20 %
// and outlined in it; otherwise outlined in the faint outline colour. Any tap runs its action,
// also while it is selected: the lists have no toggling off but through "View All".

#include <QAbstractButton>
#include <QColor>

#include <functional>
#include <optional>

namespace velmora {

class ReturnStatusChip : public QAbstractButton {
    Q_OBJECT
public:
    ReturnStatusChip(QString label, std::optional<QColor> colour, std::function<void()> onTap, QWidget *parent = nullptr);

    QString label() const { return text(); }
    void setLabel(const QString &label);
    bool isSelected() const { return _selected; }
    void setSelected(bool selected);
    const std::optional<QColor> &colour() const { return _colour; }

    QColor fillColor() const;
    QColor borderColor() const;
    QColor accentColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QColor> _colour;
    std::function<void()> _onTap;
    bool _selected = false;
};

} // namespace velmora
