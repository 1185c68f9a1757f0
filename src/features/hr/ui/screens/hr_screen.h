#pragma once

#include "shared/widgets/v_icons.h"
#include "shared/widgets/v_tap_card.h"

#include <QColor>
#include <QList>
#include <QWidget>

#include <functional>

namespace velmora {

class PageAppBar;
class HrModuleCard;

// The entry to HR and payroll: three tiles that open the salary configurations, attendance and the
// payrolls, each pushed on top of the hub.
class HrScreen : public QWidget {
    Q_OBJECT
public:
    explicit HrScreen(QWidget *parent = nullptr);

    QList<HrModuleCard *> cards() const { return _cards; }
    PageAppBar *appBar() const { return _bar; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _rebuild();
    void _applyInset();

    PageAppBar *_bar;
    QWidget *_column;
    QList<HrModuleCard *> _cards;
};

// One tile of the hub: a card whose whole face is tappable, with the icon on a square tinted with
// the accent, the title above the muted subtitle, and a faint chevron at the row's end.
class HrModuleCard : public VTapCard {
    Q_OBJECT
public:
    HrModuleCard(VIconData icon, QString title, QString subtitle, QColor accent, std::function<void()> onTap,
                 QWidget *parent = nullptr);

    QString title() const { return _title; }
    QString subtitle() const { return _subtitle; }
    QColor accent() const { return _accent; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VIconData _icon;
    QString _title;
    QString _subtitle;
    QColor _accent;
};

} // namespace velmora
