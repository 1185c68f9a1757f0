#pragma once

// The notice the sync left on a record (an offline edit that met a newer copy on the server, and
// which value of a field changed on both sides stands), shown on the record's screen until the
// user dismisses it. Hidden while the record has none.

#include <QString>
#include <QWidget>

namespace velmora {

class VIconButton;
class VToneNotice;

class RecordSyncNotice : public QWidget {
    Q_OBJECT
public:
    RecordSyncNotice(QString entityType, QString localId, QWidget *parent = nullptr);

    QString text() const;
    VIconButton *dismissButton() const { return _dismiss; }

private:
    void _dismissNotice();

    QString _entityType;
    QString _localId;
    VToneNotice *_notice;
    VIconButton *_dismiss;
};

} // namespace velmora
