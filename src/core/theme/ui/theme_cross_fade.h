#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace velmora {

// A change of theme repaints every widget at once; this lets it blend instead. Just before the new
// theme is applied, each shown window is covered with a picture of how it looked, and the picture
// fades out over 200 ms, uncovering the window in the new colours. The cover takes no input and
// goes away by itself; resizing the window ends it at once (the picture no longer fits).
class ThemeCrossFade : public QWidget {
    Q_OBJECT
public:
    static constexpr int durationMs = 200;

    // Covers every visible top-level window. Call right before applying the new theme.
    static void coverWindows();
    // Covers one window; the cover belongs to it.
    static ThemeCrossFade *cover(QWidget *window);

    // 1 when the picture is fully shown, falling to 0.
    qreal pictureOpacity() const { return _opacity; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ThemeCrossFade(QWidget *window, QPixmap picture);
    QPixmap _picture;
    qreal _opacity = 1;
    QVariantAnimation *_fade;
};

} // namespace velmora
