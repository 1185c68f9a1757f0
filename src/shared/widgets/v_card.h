#pragma once

#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace velmora {

class VIconTile;
class VText;

struct VCardOptions {
    QString title; // empty: none
    VIconTile *leading = nullptr;  // the card takes it over
    QWidget *trailing = nullptr;   // the card takes it over
    std::optional<QMargins> padding; // none: 20 on every side
    std::function<void()> onTap;
    bool dashed = false;
    std::optional<QColor> borderColor;
};

// The kit's card: a white (dark: #26231F) surface with a hairline or dashed outline and corner
// radius 14, an optional header row (leading tile, title, trailing control) and a body.
//
//     auto *card = new VCard(body, {.title = "SUMMARY", .leading = new VIconTile(VIconData::chart)});
class VCard : public QWidget {
    Q_OBJECT
public:
    explicit VCard(QWidget *child, const VCardOptions &options = {}, QWidget *parent = nullptr);

    QWidget *child() const { return _child; }
    bool hasHeader() const { return _header != nullptr; }
    bool isDashed() const { return _options.dashed; }
    QColor borderColor() const;
    QMargins padding() const;
    void setOnTap(std::function<void()> onTap);
    void setTitle(const QString &title);

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool _inside(const QPointF &pos) const;
    QPointer<QWidget> _child;
    VCardOptions _options;
    QWidget *_header = nullptr;
    VText *_title = nullptr;
    bool _pressInside = false;
};

} // namespace velmora
