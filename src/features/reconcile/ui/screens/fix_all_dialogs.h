#pragma once

// The two dialogs of the fix-all flow: the plan to confirm, and the match before and after.

#include "features/reconcile/data/divergence_model.h"
#include "features/reconcile/data/fix_all_plan.h"

#include <QColor>
#include <QList>
#include <QStringList>
#include <QWidget>

namespace velmora {

class VButton;
class VText;

// One line of both dialogs: a dot, the label, and the count in a pill of the colour.
class _ActionCountRow : public QWidget {
    Q_OBJECT
public:
    _ActionCountRow(QColor color, QString label, int count, QWidget *parent = nullptr);
    QColor color() const { return _color; }
    QString label() const { return _label; }
    int count() const { return _count; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor _color;
    QString _label;
    int _count;
};

// Closes its dialog with true only from the confirm button.
class FixAllSummaryDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 460;
    explicit FixAllSummaryDialog(const FixAllPlan &plan, QWidget *parent = nullptr);

    VText *titleText() const { return _title; }
    VText *introText() const { return _intro; }
    QList<_ActionCountRow *> rows() const { return _rows; }
    // The notes shown (the upload note, the deletion note), by their texts.
    QStringList notes() const { return _notes; }
    VButton *cancelButton() const { return _cancel; }
    VButton *confirmButton() const { return _confirm; }

private:
    VText *_title;
    VText *_intro;
    QList<_ActionCountRow *> _rows;
    QStringList _notes;
    VButton *_cancel;
    VButton *_confirm;
};

class FixAllResultDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 460;
    // `after` may be null: the re-scan gave no report.
    FixAllResultDialog(const DivergenceReport *after, int countBefore, const FixAllResult &result, double percentBefore,
                       QWidget *parent = nullptr);

    VText *titleText() const { return _title; }
    QString percentBeforeText() const;
    QString percentAfterText() const;
    QColor afterColor() const { return _afterColor; }
    VText *countsText() const { return _counts; }
    QList<_ActionCountRow *> rows() const { return _rows; }
    // The lines of the manual items: "• title (entity)" and the reason under it.
    QStringList manualLines() const { return _manualLines; }
    // The same for the items that failed, with the failure's text.
    QStringList failureLines() const { return _failureLines; }
    // The note shown when the server did not answer; empty when it did.
    QString serverNote() const { return _serverNote; }
    VButton *closeButton() const { return _close; }

private:
    VText *_title;
    VText *_before;
    VText *_after;
    QColor _afterColor;
    VText *_counts;
    QList<_ActionCountRow *> _rows;
    QStringList _manualLines;
    QStringList _failureLines;
    QString _serverNote;
    VButton *_close;
};

} // namespace velmora
