#pragma once

#include <QWidget>

class QLabel;

namespace velmora {

class VIcon;

// A full-width panel, faintly tinted and edged in the error colour, with an error icon and the
// message in the error colour. Hidden while it has no message.
class AuthErrorBanner : public QWidget {
    Q_OBJECT
public:
    explicit AuthErrorBanner(QWidget *parent = nullptr);

    // An empty message hides the banner.
    void setMessage(const QString &message);
    QString message() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void _applyTheme();
    VIcon *_icon;
    QLabel *_text;
};

// Aligns a label's text to the layout's reading start, whatever the text's own direction.
void alignToReadingStart(QLabel *label);

} // namespace velmora
