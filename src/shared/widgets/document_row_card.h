#pragma once

// A document's row in a list, as the stock lists show one: its status as an icon on a tile at the
// row's start, then a column of lines whose first is the document's reference beside its status
// badge, and the whole row one card that taps. A card of this kind builds its further lines into
// lines() (and anything at the row's end into row()) and calls finishCard last. The day and the
// sync state it puts on a line are read back through the card itself.

#include "shared/widgets/material_icon.h"
#include "shared/widgets/v_icon_tile.h"
#include "shared/widgets/v_status_badge.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QVBoxLayout;

namespace velmora {

class SyncStateMark;
class VCard;
class VMonoText;

// How a document's status shows: a label on a badge, and an icon on a tile.
struct DocumentStatusLook {
    QString label;
    VBadgeVariant badge = VBadgeVariant::def;
    MaterialIcon icon;
    VIconTileTone tone = VIconTileTone::paper;
};

struct DocumentRowOptions {
    QString reference;
    QString referenceName; // the reference's object name
    int lineSpacing = 6;
};

class DocumentRowCard : public QWidget {
    Q_OBJECT
public:
    QString referenceText() const;
    QString statusText() const;
    // Empty until the card has put its day (or its sync state) on a line.
    QString dateText() const;
    QString syncText() const;
    VCard *card() const { return _card; }

protected:
    DocumentRowCard(const DocumentStatusLook &look, const DocumentRowOptions &options, QWidget *parent);

    QWidget *body() const { return _body; }
    QHBoxLayout *row() const { return _row; }
    QVBoxLayout *lines() const { return _lines; }
    // The calendar icon and the day, muted, on the line.
    void addDay(QHBoxLayout *line, const QDateTime &when);
    // Whether the server has the document, kept to one line; `name` is the mark's object name.
    void addSyncMark(QHBoxLayout *line, bool synced, const QString &name = {});
    // Puts the body on its card; a tap calls onTap while the card lives.
    void finishCard(std::function<void()> onTap);

private:
    QWidget *_body = nullptr;
    QHBoxLayout *_row = nullptr;
    QVBoxLayout *_lines = nullptr;
    VMonoText *_reference = nullptr;
    VStatusBadge *_badge = nullptr;
    VMonoText *_day = nullptr;
    SyncStateMark *_sync = nullptr;
    VCard *_card = nullptr;
};

} // namespace velmora
