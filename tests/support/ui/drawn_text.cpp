/*
 * Finds out what text a widget really paints, and where, by rendering it into a paint device that
 * records text runs and drops every other drawing call. drawnRuns() sorts the recorded runs by
 * line and then from left to right; drawnLine() and drawnFromLineStart() build on that order and
 * on the runs' positions.
 */
#include "support/ui/drawn_text.h"

#include "core/utils/formatters.h"

#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>
#include <QWidget>

#include <algorithm>

namespace velmora::test {

namespace {

class RecordingEngine final : public QPaintEngine {
public:
    // With AllFeatures claimed, QPainter leaves transforms to the engine, so text items arrive in
    // untransformed coordinates and drawTextItem has to map them itself.
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    QList<DrawnRun> runs;

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath &) override {}
    void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}
    Type type() const override { return QPaintEngine::User; }

    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        QString chars = BidiText::plain(item.text());
        // The glyphs of a right-to-left run stand on the screen in the reverse of their order in
        // the text.
        if (item.renderFlags() & QTextItem::RightToLeft)
            std::reverse(chars.begin(), chars.end());
        if (chars.isEmpty())
            return;
        // The point is the left end of the baseline, mapped to device pixels. Width takes the
        // horizontal scale and ascent and descent the vertical one: at a scale of 2, an ascent of
        // 10 is recorded as 20.
        const QPointF at = painter()->combinedTransform().map(p);
        const qreal scale = painter()->combinedTransform().m22();
        runs.append({chars, at.x(), at.y(), item.width() * painter()->combinedTransform().m11(), item.ascent() * scale,
                     item.descent() * scale});
    }
};

class RecordingDevice final : public QPaintDevice {
public:
    explicit RecordingDevice(QSize size) : _size(size) {}
    QPaintEngine *paintEngine() const override { return &_engine; }
    QList<DrawnRun> runs() const { return _engine.runs; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return _size.width();
        case PdmHeight:
            return _size.height();
        case PdmWidthMM:
            // Millimetres at the 96 dpi reported below, 25.4 / 96 kept in integers: 960 px give
            // 254 mm, 100 px give 26.
            return _size.width() * 254 / 960;
        case PdmHeightMM:
            return _size.height() * 254 / 960;
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Qt reads this metric as a fixed-point number, so returning the scale factor itself
            // means a ratio of 1.
            return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize _size;
    // paintEngine() is const but must hand out a non-const engine, which then collects runs while
    // painting.
    mutable RecordingEngine _engine;
};

} // namespace

QList<DrawnRun> drawnRuns(QWidget *widget)
{
    RecordingDevice device(widget->size());
    {
        // The widgets' painters start from this one's state: in the widget's direction, as they
        // do on the screen.
        QPainter painter(&device);
        painter.setLayoutDirection(widget->layoutDirection());
        widget->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    QList<DrawnRun> runs = device.runs();
    std::stable_sort(runs.begin(), runs.end(), [](const DrawnRun &a, const DrawnRun &b) {
        // Baselines up to 2 px apart count as one line: runs at 20 and 21.5 are ordered by their
        // left edge, while one at 23 comes after a run at 20. The stable sort keeps painting order
        // for runs that tie.
        if (std::abs(a.baseline - b.baseline) > 2)
            return a.baseline < b.baseline;
        return a.left < b.left;
    });
    return runs;
}

QString drawnLine(QWidget *widget)
{
    QString line;
    // Runs are joined without separators, so several lines become one string, top line first.
    // Right-to-left text reads as it stands on the screen from left to right, not in its logical
    // order.
    for (const DrawnRun &run : drawnRuns(widget))
        line += run.text;
    return line;
}

bool drawnFromLineStart(QWidget *widget, Qt::LayoutDirection screen)
{
    const QList<DrawnRun> runs = drawnRuns(widget);
    if (runs.isEmpty())
        return false;
    // The extent covers the runs of all lines together, so one line reaching the edge is enough.
    qreal left = runs.front().left;
    qreal right = left;
    for (const DrawnRun &run : runs) {
        left = std::min(left, run.left);
        right = std::max(right, run.left + run.width);
    }
    // Allows 2 px of slack at the starting edge: in a widget 200 wide, right-to-left text must
    // reach at least 198, and left-to-right text must begin at 2 or less.
    return screen == Qt::RightToLeft ? right >= widget->width() - 2 : left <= 2;
}

} // namespace velmora::test
