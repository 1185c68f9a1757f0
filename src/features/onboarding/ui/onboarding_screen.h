#pragma once

#include "shared/widgets/material_icon.h"

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

class QLabel;

namespace velmora {

class VButton;

struct OnboardingPage {
    MaterialIcon icon;
    QColor color;
    QString englishTitle, arabicTitle;
    QString englishDescription, arabicDescription;
};

class OnboardingDots;

// Four pages that introduce the program, then sign-in. Nothing is stored: the language chosen
// before is what ends the first start.
class OnboardingScreen : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingScreen(QWidget *parent = nullptr);

    static const QList<OnboardingPage> &pages();

    int currentPage() const { return _current; }
    VButton *nextButton() const { return _next; }
    VButton *skipButton() const { return _skip; }
    // "Next" slides to the following page; on the last page it opens sign-in.
    void next();
    void goToPage(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _retranslate();
    void _placePages();
    void _toSignIn();

    VButton *_skip;
    QWidget *_viewport;
    QList<QWidget *> _pageWidgets;
    QList<QLabel *> _titles, _descriptions;
    OnboardingDots *_dots;
    VButton *_next;
    int _current = 0;
    qreal _offset = 0; // the page shown, fractional while sliding
    QVariantAnimation _slide;
    std::optional<QPointF> _dragStart;
};

} // namespace velmora
