#pragma once

#include "core/backup/local_backup_service.h"

#include <QWidget>

namespace velmora {

class ProviderScope;
class VText;

// What the running backup or restore has done so far: its name, a bar and the percentage. It
// follows the scope's progress for as long as it lives.
class BackupProgressView : public QWidget {
    Q_OBJECT
public:
    explicit BackupProgressView(ProviderScope *scope, QWidget *parent = nullptr);

    const BackupProgress &progress() const { return _progress; }
    int percent() const { return _progress.percent(); }

    QSize sizeHint() const override;

Q_SIGNALS:
    void percentChanged(int percent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _show(const BackupProgress &progress);

    BackupProgress _progress;
    int _shownPercent = -1;
    VText *_label = nullptr;
};

} // namespace velmora
