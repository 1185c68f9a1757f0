#pragma once

// The last look at the stock before a sale is recorded: the cart may have been filled while a
// pull or another sale changed the quantities.

#include "core/db/app_database.h"
#include "features/pos/providers/cart_provider.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <stdexcept>

namespace velmora {

// what() is "Exception: " + the message, as checkout shows it after "Error: ".
class CartStockException : public std::runtime_error {
public:
    explicit CartStockException(const QString &message);
};

// A quantity or amount in the shortest decimal form that reads back as the same number, with
// ".0" after a whole number (3.0, 24.0, 0.5).
QString shortestDecimal(double value);

// Checks the lines in cart order against the products (and variants) as stored: each line needs
// its quantity times its conversion factor in base units. The first line that lacks its product
// or its stock fails the check.
QCoro::Task<void> recheckCartStock(std::shared_ptr<AppDatabase> db, CartState cart);

} // namespace velmora
