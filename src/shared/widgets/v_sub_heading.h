#pragma once

#include <QWidget>

namespace velmora {

class VText;

// A section heading in capitals with a hairline under it, spaced 28 above and 12 below.
class VSubHeading : public QWidget {
    Q_OBJECT
public:
    explicit VSubHeading(const QString &text, QWidget *parent = nullptr);

    QString text() const { return _text; }
    // What is shown: the text in capitals.
    QString shownText() const;
    void setText(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _text;
    VText *_label;
};

} // namespace velmora
