#pragma once

#include "core/theme/theme_data.h"

#include <QTextLayout>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace velmora {

// Changes to a text style, applied over a control's own style ("merged last").
struct VTextStyleOverride {
    std::optional<QString> fontFamily;
    std::optional<qreal> fontSize;
    std::optional<int> fontWeight;
    std::optional<qreal> letterSpacing;
    std::optional<qreal> height;
    std::optional<QColor> color;

    TextStyle applyTo(TextStyle style) const;
};

// A text in one style with the kit's line height: each line is fontSize × height tall. Wraps at
// word boundaries unless limited to one line, stops after maxLines and then ends in an ellipsis
// when eliding. Runs in the widget's layout direction. Laid out right to left, it draws figures,
// amounts, phone numbers, codes and e-mail addresses as they are written (BidiText::forRightToLeft),
// so no screen has to set them apart itself.
class VText : public QWidget {
    Q_OBJECT
public:
    explicit VText(const QString &text = {}, const TextStyle &style = {}, QWidget *parent = nullptr);

    QString text() const { return _text; }
    void setText(const QString &text);
    const TextStyle &textStyle() const { return _style; }
    void setTextStyle(const TextStyle &style);
    // Horizontal alignment: leading (default), trailing, centre; AlignVCenter centres the block
    // vertically when the widget is taller than the text.
    void setAlignment(Qt::Alignment alignment);
    Qt::Alignment alignment() const { return _alignment; }
    // 0: no limit. 1 keeps the text on one line.
    void setMaxLines(int lines);
    int maxLines() const { return _maxLines; }
    // Ends the last shown line with an ellipsis when the text does not fit.
    void setElide(bool elide);
    // Colours for parts of the text (for example a required mark).
    void setFormats(const QList<QTextLayout::FormatRange> &formats);

    // The lines shown at `width` (after the limit).
    int lineCount(qreal width) const;
    // The text as drawn on its last shown line, after eliding.
    QString shownText(qreal width) const;
    qreal lineHeight() const { return _style.fontSize * _style.height; }
    const QFont &textFont() const { return _font; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Line {
        int start = 0;
        int length = 0;
        bool elided = false;
    };
    QList<Line> _lines(qreal width) const;
    QTextOption _option() const;
    qreal _naturalWidth() const;
    void _applyPolicy();
    QString _layoutText() const;
    // What is laid out: the text, with figures set apart when it runs right to left.
    const QString &_shownText() const;
    // The colour ranges, moved to where their characters are in the shown text.
    const QList<QTextLayout::FormatRange> &_shownFormats() const;
    // Laying the text out is most of what a screen's layout passes and repaints cost, and both ask
    // again and again for the same text at the same width: the last answers are kept until the
    // text, its style or its options change.
    void _forgetLayout();
    const std::vector<std::unique_ptr<QTextLayout>> &_paintLayouts(qreal width) const;

    QString _text;
    TextStyle _style;
    QFont _font;
    Qt::Alignment _alignment = Qt::AlignLeading;
    int _maxLines = 0;
    bool _elide = false;
    QList<QTextLayout::FormatRange> _formats;

    mutable std::optional<QString> _shownKept;
    mutable QList<QTextLayout::FormatRange> _shownFormatsKept;
    mutable std::optional<qreal> _naturalWidthKept;
    mutable std::optional<qreal> _linesWidthKept;
    mutable QList<Line> _linesKept;
    // Each shown line laid out for drawing, placed on the line grid from the block's top.
    mutable std::optional<qreal> _paintWidthKept;
    mutable std::vector<std::unique_ptr<QTextLayout>> _paintKept;
};

} // namespace velmora
