#pragma once

// One return in a list: a tile tinted with the status colour holding the list's icon, the number
// with the status badge, the other party's name when there is one, the date, and the total at the
// end; a tap anywhere opens it. The card paints itself in one pass, so a list of many thousand
// returns scrolls without building a widget per label.

#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_tap_card.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace velmora {

struct ReturnCardData {
    QString returnNumber;
    QString status;
    QDateTime returnDate;
    double totalAmount = 0.0;
    std::optional<QString> contactName;
};

class ReturnCard : public VTapCard {
    Q_OBJECT
public:
    ReturnCard(ReturnCardData data, MaterialIcon icon, std::function<void()> onTap, QWidget *parent = nullptr);

    const ReturnCardData &data() const { return _data; }
    // None: no name line.
    void setContactName(std::optional<QString> name);
    QString statusLabel() const;
    QColor statusColour() const;
    QString dateText() const;
    QString amountText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {160, sizeHint().height()}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override { return sizeHint().height(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ReturnCardData _data;
    MaterialIcon _icon;
};

} // namespace velmora
