#pragma once

#include <QWidget>

namespace velmora {

// A small tag after the text of a field, such as the base domain after a tenant name.
class VTextFieldAddon : public QWidget {
    Q_OBJECT
public:
    explicit VTextFieldAddon(const QString &text, QWidget *parent = nullptr);

    QString text() const { return _text; }
    void setText(const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _text;
};

} // namespace velmora
