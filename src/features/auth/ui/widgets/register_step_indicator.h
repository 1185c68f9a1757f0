#pragma once

#include <QStringList>
#include <QWidget>

class QVariantAnimation;

namespace velmora {

// The registration steps as thin progress bars over a row of numbered circles with their labels.
// Steps before the current one are done (a tick in a filled circle, a full bar), the current one
// is marked in the primary colour (a half-tone bar), later ones are dimmed. Changes animate.
class RegisterStepIndicator : public QWidget {
    Q_OBJECT
public:
    explicit RegisterStepIndicator(QWidget *parent = nullptr);

    void setLabels(const QStringList &labels);
    QStringList labels() const { return _labels; }
    // Counting from 0.
    void setCurrentStep(int step);
    int currentStep() const { return _current; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList _labels;
    int _current = 0;
    // The step drawn, between the previous and the current one while a change animates.
    qreal _barsAt = 0;
    qreal _circlesAt = 0;
    QVariantAnimation *_bars;
    QVariantAnimation *_circles;
};

} // namespace velmora
