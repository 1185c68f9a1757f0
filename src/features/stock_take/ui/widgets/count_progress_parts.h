#pragma once

// The two bands around the lines being counted: above them how far the count has got, below them
// how many lines match and how many differ, with the button that completes the stock take.

#include <QColor>
#include <QWidget>

#include <functional>

namespace velmora {

class CountProgressLine;
class VButton;
class VMonoText;
class VText;

class CountProgressStrip : public QWidget {
    Q_OBJECT
public:
    explicit CountProgressStrip(QWidget *parent = nullptr);

    void setProgress(const QString &text, const QString &percent, double ratio);

private:
    VText *_text = nullptr;
    VMonoText *_percent = nullptr;
    CountProgressLine *_line = nullptr;
};

class CountTotalsBar : public QWidget {
    Q_OBJECT
public:
    CountTotalsBar(int inset, std::function<void()> onComplete, QWidget *parent = nullptr);

    VButton *completeButton() const { return _complete; }
    void setTexts(const QString &matched, const QString &withVariance, const QString &complete);
    void setFigures(int matched, int withVariance, const QColor &varianceColor, bool completing);

private:
    VMonoText *_matchedValue = nullptr;
    VText *_matchedLabel = nullptr;
    VMonoText *_varianceValue = nullptr;
    VText *_varianceLabel = nullptr;
    VButton *_complete = nullptr;
};

} // namespace velmora
