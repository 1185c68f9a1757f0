#pragma once

// A return's status as the lists and detail screens show it: "draft" amber, "approved" green,
// "reversed" red, and any other text as it is, in slate. The badge is a small rounded box tinted
// with the status colour and labelled in it; cards that paint themselves draw the same box.

#include "core/theme/theme_data.h"

#include <QColor>
#include <QString>
#include <QWidget>

class QPainter;

namespace velmora {

struct ReturnStatusLook {
    QString label;
    QColor colour;
};

// The label in the language `context` shows.
ReturnStatusLook returnStatusLook(const QString &status, const QWidget *context);

class ReturnStatusBadge : public QWidget {
    Q_OBJECT
public:
    explicit ReturnStatusBadge(QString status, QWidget *parent = nullptr);

    const QString &status() const { return _status; }
    void setStatus(QString status);
    QString label() const { return _look.label; }
    QColor colour() const { return _look.colour; }

    static TextStyle labelStyle(const QWidget *context);
    static QSizeF sizeFor(const QString &label, const TextStyle &style);
    // The badge in `box`, for a widget that paints its own.
    static void paint(QPainter &painter, const QRectF &box, const ReturnStatusLook &look, const TextStyle &style);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _refresh();

    QString _status;
    ReturnStatusLook _look;
};

} // namespace velmora
