#pragma once

// The summary of a scan at the top of the reconciliation list: the match percentage with its bar,
// the four figures, the note that no local row is ever deleted automatically, and, for a partial
// scan, the note that the server's lists were read in part.

#include "features/reconcile/data/divergence_model.h"

#include <QColor>
#include <QString>
#include <QWidget>

namespace velmora {

class ReconcileNote;
class VText;

// A number in medium bold monospaced type in its colour, followed by its label in small grey type.
class _Figure : public QWidget {
    Q_OBJECT
public:
    _Figure(const QString &label, const QString &valueText, const QColor &color, QWidget *parent = nullptr);
    QString label() const { return _label; }
    QString valueText() const { return _valueText; }
    QColor color() const { return _color; }

private:
    QString _label;
    QString _valueText;
    QColor _color;
};

class SummaryHeader : public QWidget {
    Q_OBJECT
public:
    explicit SummaryHeader(DivergenceSummary summary, QWidget *parent = nullptr);

    const DivergenceSummary &summary() const { return _summary; }
    // Unrounded; 100 for a summary of no rows.
    double percentage() const;
    // Rounded to one decimal: "94.9".
    QString percentageText() const;
    QColor percentageColor() const;
    // Teal at 95 or more, amber at 85 or more, red below; on the unrounded value.
    static QColor colorFor(double percentage);
    // The bar's fill, percentage ÷ 100 clamped to 0..1.
    double barFraction() const;

    QList<_Figure *> figures() const { return _figures; }
    ReconcileNote *protectionNote() const { return _protection; }
    ReconcileNote *partialNote() const { return _partial; } // null unless partial

private:
    DivergenceSummary _summary;
    QList<_Figure *> _figures;
    ReconcileNote *_protection = nullptr;
    ReconcileNote *_partial = nullptr;
};

} // namespace velmora
