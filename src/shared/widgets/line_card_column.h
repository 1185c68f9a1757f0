#pragma once

// The lines of a document being entered, one card each, in a column: a card added goes at the end,
// a card that asks to go is taken away (unless the document keeps that many lines at least), and
// the document hears of every change: a card added or removed, or a card saying it changed. A face
// the document places itself (a "no lines yet" line) shows only while there is no card.
//
//     _lines = new LineCardColumn<TransferLineCard>({.spacing = 8, .empty = noLines,
//                                                     .changed = [this] { _refreshState(); }}, form);
//     column->addWidget(_lines);
//     _lines->add(new TransferLineCard(..., _lines));
//
// A card has the signals changed() and removeRequested().

#include "shared/layouts/box_layout.h"

#include <QList>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <utility>

namespace velmora {

template <typename Card>
class LineCardColumn : public QWidget {
public:
    struct Description {
        int spacing = 8;
        // Shown while there is no card; it stays where the document put it.
        QWidget *empty = nullptr;
        // A card asking to go when there are no more than this many stays.
        int keeps = 0;
        std::function<void()> changed;
    };

    explicit LineCardColumn(Description description, QWidget *parent = nullptr)
        : QWidget(parent), _description(std::move(description)), _column(columnIn(this, {}, _description.spacing))
    {
        _showEmpty();
    }

    const QList<Card *> &cards() const { return _cards; }
    bool isEmpty() const { return _cards.isEmpty(); }

    // Takes the card (made with this column as its parent) at the end of the column.
    Card *add(Card *card)
    {
        QObject::connect(card, &Card::changed, this, [this] { _changed(); });
        // The card's own signal: it is there while it asks.
        QObject::connect(card, &Card::removeRequested, this, [this, card] { remove(card); });
        _cards << card;
        _column->addWidget(card);
        _showEmpty();
        _changed();
        return card;
    }

    void remove(Card *card)
    {
        if (_cards.size() <= _description.keeps || !_cards.removeOne(card))
            return;
        _column->removeWidget(card);
        card->hide();
        card->deleteLater();
        _showEmpty();
        _changed();
    }

private:
    void _showEmpty()
    {
        if (_description.empty)
            _description.empty->setVisible(_cards.isEmpty());
    }

    void _changed()
    {
        if (_description.changed)
            _description.changed();
    }

    Description _description;
    QVBoxLayout *_column;
    QList<Card *> _cards;
};

} // namespace velmora
