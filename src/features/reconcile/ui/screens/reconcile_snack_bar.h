#pragma once

#include "shared/widgets/material_icon.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

class QTimer;

namespace velmora {

class VText;

struct ReconcileSnackOptions {
    // The toolkit's default time on screen.
    int durationMs = 4000;
    std::optional<MaterialIcon> icon;
    // A second, smaller line under the message.
    QString detail;
    // None: the theme's snack bar surface.
    std::optional<QColor> background;
    // The message in bold, as a title over its detail.
    bool bold = false;
};

// A floating message at the bottom of a screen, above its bottom bar. It belongs to the screen:
// leaving the screen takes it away, and a new message replaces the one shown.
//
//     ReconcileSnackBar::show(this, QStringLiteral("تم الإصلاح بنجاح"));
class ReconcileSnackBar : public QWidget {
    Q_OBJECT
public:
    static ReconcileSnackBar *show(QWidget *screen, const QString &message, const ReconcileSnackOptions &options = {});
    // A message on the theme's error colour.
    static ReconcileSnackBar *showError(QWidget *screen, const QString &message);
    // The message the screen shows now, or null.
    static ReconcileSnackBar *current(const QWidget *screen);

    QString message() const { return _message; }
    const ReconcileSnackOptions &options() const { return _options; }
    QColor background() const;
    VText *messageText() const { return _text; }
    VText *detailText() const { return _detail; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ReconcileSnackBar(QWidget *screen, const QString &message, const ReconcileSnackOptions &options);
    void _place();

    QString _message;
    ReconcileSnackOptions _options;
    VText *_text = nullptr;
    VText *_detail = nullptr;
    QTimer *_timer = nullptr;
};

} // namespace velmora
