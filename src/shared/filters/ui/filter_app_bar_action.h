#pragma once

#include <QAbstractButton>
#include <QList>

#include <functional>

namespace velmora {

// "Filter" with a tune icon; tinted, with the number of criteria at its top end corner, while a
// filter is set. The same button serves every filterable list and the ledgers.
class FilterAppBarAction : public QAbstractButton {
    Q_OBJECT
public:
    explicit FilterAppBarAction(std::function<void()> onTap, QWidget *parent = nullptr);

    // 0: no filter set.
    void setActiveCount(int count);
    int activeCount() const { return _count; }
    bool isActive() const { return _count > 0; }
    QString label() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int _count = 0;
};

// The actions at the end of a list's app bar, side by side and then a 4-point gap, as
// one widget: the bar puts a stretch before each widget it is given.
QWidget *appBarActionRow(const QList<QWidget *> &actions, QWidget *parent);

} // namespace velmora
