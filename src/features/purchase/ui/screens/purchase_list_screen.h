#pragma once

// The entry to purchasing: four tiles, each opening one purchasing area on top of this screen, so
// Back returns here. The same tiles for every user: the router decides who may open what is
// behind them.

#include <QList>
#include <QWidget>

namespace velmora {

class PageAppBar;
class VCard;

class PurchaseListScreen : public QWidget {
    Q_OBJECT
public:
    struct Tile {
        QString title;
        QString subtitle;
        QString routeName;
    };
    // The four tiles in order, in the screen's language.
    static QList<Tile> tiles(bool arabic);

    explicit PurchaseListScreen(QWidget *parent = nullptr);

    PageAppBar *appBar() const { return _bar; }
    const QList<VCard *> &tileCards() const { return _cards; }
    void open(int index);

private:
    PageAppBar *_bar;
    QList<Tile> _tiles;
    QList<VCard *> _cards;
};

} // namespace velmora
