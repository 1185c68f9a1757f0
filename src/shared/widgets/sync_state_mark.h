#pragma once

// Whether the server has a record: a cloud and "Synced" ("متزامن") in green once it has, a struck
// cloud and "Not synced" ("لم تتم المزامنة") in orange before, in the language shown.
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
    // On a screen that reads in Arabic in either language.
    bool arabicOnly = false;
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
