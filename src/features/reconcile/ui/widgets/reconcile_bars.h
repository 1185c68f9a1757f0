#pragma once

// The strips along the bottom of the reconciliation page: the repairs the report offers, and the
// progress of the one that runs.

#include "features/reconcile/data/divergence_model.h"
#include "features/reconcile/data/divergence_reconciler.h"

#include <QWidget>

#include <functional>

namespace velmora {

class VButton;
class VMonoText;
class VText;

// The strip along the bottom while the report has divergences; its counts are the whole report's.
class _ActionBar : public QWidget {
    Q_OBJECT
public:
    _ActionBar(const DivergenceReport &report, std::function<void()> onSafe, std::function<void()> onFixAll,
               QWidget *parent = nullptr);
    void setBusy(bool busy);
    VButton *safeButton() const { return _safe; } // null when nothing is safe to fix
    VButton *fixAllButton() const { return _fixAll; }
    VText *manualText() const { return _manual; } // null without manual divergences

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VButton *_safe = nullptr;
    VButton *_fixAll = nullptr;
    VText *_manual = nullptr;
};

// The running operation's progress, over the bottom edge of the body.
class _ProgressBanner : public QWidget {
    Q_OBJECT
public:
    explicit _ProgressBanner(QWidget *parent = nullptr);
    void setProgress(const ReconcileProgress &progress);
    const ReconcileProgress &progress() const { return _progress; }
    // done ÷ total, 1 when total is 0, within 0..1.
    qreal fraction() const;
    VText *labelText() const { return _label; }
    VMonoText *countText() const { return _count; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ReconcileProgress _progress;
    VText *_label;
    VMonoText *_count;
};

} // namespace velmora
