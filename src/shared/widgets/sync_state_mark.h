#pragma once

// Whether the server has a record: a cloud and "متزامن" in green once it has, a struck cloud and
// "لم تتم المزامنة" in orange before (Arabic in either language, as everywhere a row's sync state
// shows).
//
//     _sync = new SyncStateMark(transfer.synced, {.name = QStringLiteral("transferSyncChip"), .oneLine = true}, body);

#include <QString>
#include <QWidget>

namespace velmora {

class VText;

struct SyncStateMarkLook {
    QString name;
    // The theme's medium label kept to one line; else its small label.
    bool oneLine = false;
    // Room after the text, so that the mark keeps to its side of a column.
    bool stretch = false;
};

class SyncStateMark : public QWidget {
    Q_OBJECT
public:
    SyncStateMark(bool synced, const SyncStateMarkLook &look, QWidget *parent = nullptr);

    bool synced() const { return _synced; }
    QString text() const;

private:
    bool _synced;
    VText *_text;
};

} // namespace velmora
