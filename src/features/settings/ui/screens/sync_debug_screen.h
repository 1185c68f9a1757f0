/*
 * Declares a screen that keeps a shared controller and plain pointers into the content it last
 * drew. The accessors hand those pointers out, and every redraw replaces them, so ask again after
 * a state change instead of keeping one.
 */
#pragma once

#include "shared/widgets/v_page_parts.h"

#include <QCheckBox>
#include <QList>
#include <QWidget>

#include <memory>


namespace velmora {

class PageAppBar;
class SettingsRow;
class SyncDebugController;
class VButton;
class VText;

// A developer's tool on a live device, in English only: the trace switch, the trace and snapshot
// files, snapshots on demand, purges and the export of every file.
class SyncDebugScreen : public QWidget {
    Q_OBJECT
public:
    explicit SyncDebugScreen(QWidget *parent = nullptr);
    ~SyncDebugScreen() override;

    PageAppBar *appBar() const { return _page.bar; }
    std::shared_ptr<SyncDebugController> controller() const { return _controller; }
    QCheckBox *traceSwitch() const { return _trace; }
    VText *traceCount() const { return _traceCount; }
    QList<VText *> traceLabels() const { return _traceLabels; }
    VButton *purgeTraceButton() const { return _purgeTrace; }
    SettingsRow *snapshotWithServerRow() const { return _withServer; }
    SettingsRow *localSnapshotRow() const { return _localOnly; }
    VText *snapshotCount() const { return _snapshotCount; }
    VButton *purgeSnapshotsButton() const { return _purgeSnapshots; }
    SettingsRow *exportRow() const { return _export; }
    VText *statusText() const { return _status; }

private:
    // Does nothing without a controller; otherwise it replaces the content and all the pointers
    // below.
    void _render();

    BarredScrollPage _page;
    // Null when no provider scope was found.
    std::shared_ptr<SyncDebugController> _controller;
    // From here down the widgets belong to the page, and all are null while the state is loading.
    QCheckBox *_trace = nullptr;
    VText *_traceCount = nullptr;
    QList<VText *> _traceLabels;
    VButton *_purgeTrace = nullptr;
    SettingsRow *_withServer = nullptr;
    SettingsRow *_localOnly = nullptr;
    VText *_snapshotCount = nullptr;
    VButton *_purgeSnapshots = nullptr;
    SettingsRow *_export = nullptr;
    // Null unless the state carries a status text.
    VText *_status = nullptr;
};

} // namespace velmora
