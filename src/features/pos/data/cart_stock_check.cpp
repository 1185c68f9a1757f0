/*
 * Compares each cart line with the quantity stored now and throws at the first that falls short.
 * It only reads: nothing is reserved or written.
 */
#include "features/pos/data/cart_stock_check.h"

#include <QLocale>

namespace velmora {

CartStockException::CartStockException(const QString &message)
    : std::runtime_error(QString(QStringLiteral("Exception: ") + message).toStdString())
{
}

QString shortestDecimal(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // 3.0 prints as "3" and gains ".0"; 0.5 and 1e+20 stay as they are, and the letters n and i
    // keep "nan" and "inf" from gaining a suffix.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n')) &&
        !text.contains(QLatin1Char('i')))
        text += QStringLiteral(".0");
    return text;
}

// Both parameters are taken by value so that they live in the coroutine across its suspensions.
QCoro::Task<void> recheckCartStock(std::shared_ptr<AppDatabase> db, CartState cart)
{
    auto &p = db->products();
    auto &v = db->productVariants();
    for (const CartItem &line : cart.items) {
        auto byId = db->select(p);
        byId.where(p.id.equals(line.productId)).limit(1);
        auto reading = byId.getSingleOrNull();
        const std::optional<Product> product = co_await reading;
        if (!product)
            throw CartStockException(line.displayName() + QStringLiteral(": product not found"));
        double available = product->quantity;
        if (line.variantId) {
            auto variantQuery = db->select(v);
            variantQuery.where(v.id.equals(*line.variantId)).limit(1);
            auto variantReading = variantQuery.getSingleOrNull();
            const std::optional<ProductVariant> variant = co_await variantReading;
            // A variant's stock replaces the product's; a missing variant counts as 0.
            available = variant ? variant->quantity : 0.0;
        }
        // 2 packs with a factor of 12 need 24: a stock of 24 passes, 20 throws.
        const double needed = line.quantity * line.conversionFactor;
        if (available < needed)
            throw CartStockException(QStringLiteral("Insufficient stock for ") + line.displayName() + QStringLiteral(" (available: ") +
                                     shortestDecimal(available) + QStringLiteral(", in cart: ") + shortestDecimal(needed) +
                                     QStringLiteral(")"));
    }
}

} // namespace velmora
