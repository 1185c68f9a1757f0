#pragma once

// The full detail of one divergence in a bottom sheet, and the choice to fix it. The sheet draws
// its own surface: it opens at 70 % of the window's height and its handle drags it between 40 %
// and 95 %. Its fix button ends it with `fix`, its close button with `skip`; dragging it down,
// tapping above it or Escape end it without a result.
//
//     auto opening = DivergenceDetailSheet::show(this, divergence);
//     const std::optional<DivergenceSheetAction> action = co_await opening;

#include "features/reconcile/data/divergence_model.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

class QScrollArea;

namespace velmora {

class VBottomSheet;
class VButton;
class VText;

enum class DivergenceSheetAction { fix, skip };

class DivergenceDetailSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal initialExtent = 0.70;
    static constexpr qreal minExtent = 0.40;
    static constexpr qreal maxExtent = 0.95;

    explicit DivergenceDetailSheet(Divergence divergence, QWidget *parent = nullptr);

    // Opens the sheet over the window of `context`: a modal layer of the window's full height with
    // no surface of its own.
    static VBottomSheet *open(QWidget *context, Divergence divergence);
    static QCoro::Task<std::optional<DivergenceSheetAction>> show(QWidget *context, Divergence divergence);

    const Divergence &divergence() const { return _divergence; }
    // The share of the window's height the surface takes.
    qreal extent() const { return _extent; }
    void setExtent(qreal extent);
    // The surface inside the sheet (handle included).
    QRect surfaceRect() const;
    QRect handleRect() const;

    VButton *fixButton() const { return _fix; } // null for a manual divergence
    VButton *closeButton() const { return _close; }
    QScrollArea *scrollArea() const { return _scroll; }

    // A queue age in minutes as a short Arabic text: "45 د", "1 س 30 د", "1 يوم 1 س".
    static QString _formatAge(qint64 minutes);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _place();
    void _end(std::optional<DivergenceSheetAction> action);

    Divergence _divergence;
    qreal _extent = initialExtent;
    QScrollArea *_scroll = nullptr;
    VButton *_fix = nullptr;
    VButton *_close = nullptr;
    // A drag of the handle: where it started and the extent then.
    std::optional<int> _dragStartY;
    qreal _dragStartExtent = initialExtent;
    bool _pressAbove = false;
};

// A label in a fixed-width grey column, then the value (monospaced when asked).
class _InfoRow : public QWidget {
    Q_OBJECT
public:
    _InfoRow(const QString &label, const QString &value, bool monospace = false, QWidget *parent = nullptr);
    QString label() const { return _label; }
    QString value() const { return _value; }
    bool isMonospace() const { return _monospace; }

private:
    QString _label;
    QString _value;
    bool _monospace;
};

// The last error in small monospaced amber type, at most 6 lines.
class _ErrorBox : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxLines = 6;
    explicit _ErrorBox(const QString &error, QWidget *parent = nullptr);
    QString error() const { return _error; }
    VText *text() const { return _text; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _error;
    VText *_text = nullptr;
};

// A small rounded tag followed by the value; an empty value reads "(فارغ)" in grey italics.
class _LineRow : public QWidget {
    Q_OBJECT
public:
    static inline const QString emptyText = QStringLiteral("(فارغ)");
    _LineRow(const QString &tag, const QString &value, const QColor &tagBackground, const QColor &tagForeground,
             QWidget *parent = nullptr);
    QString tag() const { return _tag; }
    QString value() const { return _value; }
    // What the row shows for the value.
    QString shownValue() const;

private:
    QString _tag;
    QString _value;
};

// One differing column: its name in small teal type over the local and the server line.
class _FieldDiffRow : public QWidget {
    Q_OBJECT
public:
    _FieldDiffRow(const QString &field, const QString &local, const QString &server, QWidget *parent = nullptr);
    QString field() const { return _field; }
    _LineRow *localRow() const { return _local; }
    _LineRow *serverRow() const { return _server; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _field;
    _LineRow *_local = nullptr;
    _LineRow *_server = nullptr;
};

} // namespace velmora
