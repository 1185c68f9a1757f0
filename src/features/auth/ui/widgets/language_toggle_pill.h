#pragma once

#include <QAbstractButton>

namespace velmora {

// A pill with the language icon and the code of the language a tap switches to ("EN" or "AR").
class LanguageTogglePill : public QAbstractButton {
    Q_OBJECT
public:
    explicit LanguageTogglePill(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace velmora
