#pragma once

#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class QLabel;

namespace velmora {

class VIconTile;

// One language choice: it gives way under the pointer while pressed and acts on release.
class LanguageCard : public QWidget {
    Q_OBJECT
public:
    LanguageCard(QString label, QString subtitle, std::function<void()> action, QWidget *parent = nullptr);

    QString label() const { return _label; }
    bool isPressed() const { return _pressed; }
    QSize sizeHint() const override { return {180, 150}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _setPressed(bool pressed);

    QString _label;
    QString _subtitle;
    std::function<void()> _action;
    bool _pressed = false;
    qreal _scale = 1.0;
    VIconTile *_tile;
    QVariantAnimation _scaleAnimation;
};

// The first screen of a first start: Arabic or English. The choice applies at once and is stored;
// the onboarding pages follow.
class LanguagePickerScreen : public QWidget {
    Q_OBJECT
public:
    explicit LanguagePickerScreen(QWidget *parent = nullptr);

    LanguageCard *arabicCard() const { return _arabic; }
    LanguageCard *englishCard() const { return _english; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _choose(const QString &languageCode);
    void _restyle();

    QLabel *_name;
    QLabel *_prompt;
    LanguageCard *_arabic;
    LanguageCard *_english;
};

} // namespace velmora
