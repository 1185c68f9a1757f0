#pragma once

// The row of chips above a list that narrows it to one status (or to all of them): one line that
// scrolls sideways when it is wider than the screen. The chips are the screen's own.

#include <QMargins>
#include <QScrollArea>

class QHBoxLayout;

namespace velmora {

class StatusChipStrip : public QScrollArea {
    Q_OBJECT
public:
    // `objectName` names the row of chips; `margins` are the room around it.
    StatusChipStrip(const QString &objectName, int height, QMargins margins, QWidget *parent);

    // The parent of the chips.
    QWidget *row() const { return _row; }
    // After the chips already added, before the room at the end.
    void addChip(QWidget *chip);

private:
    QWidget *_row;
    QHBoxLayout *_line;
};

} // namespace velmora
