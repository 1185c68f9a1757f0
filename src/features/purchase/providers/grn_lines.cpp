/*
 * Turns the texts typed on a goods receipt form into checked receipt lines, stopping at the first
 * bad line, so the lines gathered before it are dropped too.
 */
#include "features/purchase/providers/grn_lines.h"

#include "core/utils/entered_text.h"
#include "core/utils/number_text.h"

#include <cmath>

namespace velmora {

namespace {
qint64 wholeNumber(const QString &text)
{
    return NumberText::whole(text).value_or(0);
}
} // namespace

double grnRemaining(double quantity, double receivedQuantity)
{
    const double left = quantity - receivedQuantity;
    return left > 0 ? left : 0.0;
}

QString grnWholeText(double quantity)
{
    return QString::number(qint64(std::trunc(quantity)));
}

std::variant<std::vector<GrnItemInput>, QString> checkGrnLines(const std::vector<GrnLineEntry> &entries)
{
    std::vector<GrnItemInput> items;
    for (const GrnLineEntry &entry : entries) {
        const qint64 received = wholeNumber(entry.received);
        const qint64 rejected = wholeNumber(entry.rejected);
        // This stands before the skip below, so received 0 with rejected 1 is refused and not
        // quietly left out.
        if (received < 0 || rejected < 0 || rejected > received)
            return QString(entry.displayName + QStringLiteral(": invalid quantities"));
        if (received < 1)
            continue;
        // The test uses the exact quantity while the message shows it cut: with 2.5 remaining, 3
        // accepted is refused and the text says max 2.
        if (double(received - rejected) > entry.remaining)
            return QString(entry.displayName + QStringLiteral(": max ") + grnWholeText(entry.remaining));
        items.push_back({entry.productId, entry.variantId, received, rejected, enteredText(entry.batch), entry.expiry});
    }
    return items;
}

} // namespace velmora
