#pragma once

#include "core/scanner/scan_mode.h"

#include <QWidget>

class QLabel;

namespace velmora {

class PageAppBar;

// The shared barcode scanner. No camera scanner exists on this platform: the screen says so and
// never closes with a code, so a caller that awaits one gets none when the user goes back.
class ScannerScreen : public QWidget {
    Q_OBJECT
public:
    explicit ScannerScreen(ScanMode mode, QWidget *parent = nullptr);

    ScanMode mode() const { return _mode; }
    QString message() const;
    PageAppBar *appBar() const { return _bar; }

private:
    ScanMode _mode;
    PageAppBar *_bar;
    QLabel *_message;
};

} // namespace velmora
