/*
 * Shows a navigation as text: the path in the app bar, a translated heading and one line for each
 * thing the match carries. The match is kept for the life of the widget, and the lines are worked
 * out from it again at each retranslation. Language and theme are watched separately, the first
 * renewing the texts and the second the fonts and colours.
 */
#include "core/router/ui/placeholder_screen.h"

#include "core/router/ui/page_app_bar.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"

#include <QLabel>
#include <QVBoxLayout>

namespace velmora {

namespace {
// Turns a value into text, calling itself for the entries of a map. A map with name "Cash" and id
// 7 gives {id: 7, name: "Cash"}, in key order because QVariantMap is sorted. The quotes keep an
// empty text, shown as "", apart from an invalid value, shown as none.
QString describe(const QVariant &v)
{
    if (!v.isValid())
        return QStringLiteral("none");
    if (v.typeId() == QMetaType::QString)
        return QLatin1Char('"') + v.toString() + QLatin1Char('"');
    if (v.typeId() == QMetaType::QVariantMap) {
        QStringList parts;
        const QVariantMap map = v.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            parts.append(it.key() + QStringLiteral(": ") + describe(it.value()));
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    // A value with no text form of its own, such as a list of numbers, is named by its type so
    // that the line does not end up blank.
    return v.toString().isEmpty() ? QString::fromUtf8(v.typeName()) : v.toString();
}
} // namespace

PlaceholderScreen::PlaceholderScreen(RouteMatch match, QWidget *parent) : QWidget(parent), _match(std::move(match))
{
    setObjectName(QStringLiteral("placeholder"));
    auto *layout = columnIn(this);
    // Paths read left to right in both languages.
    _bar = new PageAppBar(QChar(0x200E) + _match.path, this);
    layout->addWidget(_bar);

    auto *body = new QWidget(this);
    auto *column = columnIn(body, QMargins(24, 24, 24, 24), 12);
    column->addStretch(1);
    _heading = new QLabel(body);
    _heading->setAlignment(Qt::AlignCenter);
    _heading->setWordWrap(true);
    column->addWidget(_heading);
    _details = new QLabel(body);
    _details->setAlignment(Qt::AlignCenter);
    _details->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _details->setTextFormat(Qt::PlainText);
    column->addWidget(_details);
    column->addStretch(2);
    layout->addWidget(body, 1);

    ResponsiveContext::watchL10n(this, [this](const AppLocalizations &) { _retranslate(); });
    ResponsiveContext::watchTheme(this, [this](const ThemeData &theme) {
        _heading->setFont(theme.textTheme.titleLarge.font());
        _heading->setStyleSheet(QStringLiteral("color: %1;").arg(theme.textTheme.titleLarge.color.name()));
        _details->setFont(theme.textTheme.bodyMedium.font());
        _details->setStyleSheet(QStringLiteral("color: %1;").arg(theme.palette.textMuted.name()));
    });
    // Must come after both labels exist, since it writes to them.
    _retranslate();
}

QStringList PlaceholderScreen::detailLines() const
{
    QStringList lines;
    const RouteDefinition *r = _match.route;
    // A named route reads like "/orders/:id  (order-details)", an unnamed one is the pattern
    // alone. The match must hold a route, as the pointer is used without a test.
    lines << (r->name.isEmpty() ? r->path : QString(r->path + QStringLiteral("  (") + r->name + QLatin1Char(')')));
    lines << r->screen;
    for (auto it = _match.pathParameters.begin(); it != _match.pathParameters.end(); ++it)
        lines << it.key() + QStringLiteral(" = ") + it.value();
    // Goes through the list of pairs, so a key given twice in the query yields two lines, in the
    // query's order.
    for (const auto &[key, value] : _match.queryParameters)
        lines << QStringLiteral("?") + key + QStringLiteral(" = ") + value;
    if (_match.extra.isValid())
        lines << QStringLiteral("extra = ") + describe(_match.extra);
    return lines;
}

void PlaceholderScreen::_retranslate()
{
    ResponsiveContext ctx(this);
    _heading->setText(ctx.text(QStringLiteral("This screen is not built yet"), QStringLiteral("هذه الشاشة لم تُبنَ بعد")));
    QStringList marked;
    // Each line is a paragraph of its own to the text layout, so each needs its own left-to-right
    // mark to keep paths in order under Arabic. The marks are added here only, and detailLines()
    // returns the text without them.
    for (const QString &line : detailLines())
        marked << QChar(0x200E) + line;
    _details->setText(marked.join(QLatin1Char('\n')));
}

} // namespace velmora
