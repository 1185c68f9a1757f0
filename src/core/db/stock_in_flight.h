#pragma once

// The products whose sale is on its way to the server and not yet stored here: between the sale's
// request and its local write, a pull would store the server's figure, which already holds the
// sale, and the sale's own write would then take the units a second time. The product and variant
// pulls leave the stock of these (products and variants by their ids) to the device; the server's
// figure comes with a later pull. The sale's idempotency key is claimed with them, so that the order
// pull leaves the server's copy of the sale until the sale is stored here.
//
// Shared by the point of sale and the pulls of one database; guarded by a mutex, as pages are
// written on the database thread.

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QString>
#include <QStringList>

#include <utility>

namespace velmora {

class StockInFlight {
public:
    // A claim on some products, released when it goes.
    class Claim {
    public:
        Claim() = default;
        Claim(StockInFlight *owner, QStringList ids) : _owner(owner), _ids(std::move(ids)) { _owner->_add(_ids, 1); }
        Claim(const Claim &) = delete;
        Claim &operator=(const Claim &) = delete;
        Claim(Claim &&other) noexcept : _owner(std::exchange(other._owner, nullptr)), _ids(std::move(other._ids)) {}
        Claim &operator=(Claim &&other) noexcept
        {
            if (this != &other) {
                release();
                _owner = std::exchange(other._owner, nullptr);
                _ids = std::move(other._ids);
            }
            return *this;
        }
        ~Claim() { release(); }
        void release()
        {
            if (_owner)
                _owner->_add(_ids, -1);
            _owner = nullptr;
        }

    private:
        StockInFlight *_owner = nullptr;
        QStringList _ids;
    };

    Claim claim(QStringList productIds) { return Claim(this, std::move(productIds)); }

    bool holds(const QString &id) const
    {
        QMutexLocker lock(&_mutex);
        return _counts.contains(id);
    }

    QSet<QString> products() const
    {
        QMutexLocker lock(&_mutex);
        QSet<QString> ids;
        for (auto it = _counts.cbegin(); it != _counts.cend(); ++it)
            ids.insert(it.key());
        return ids;
    }

private:
    void _add(const QStringList &ids, int step)
    {
        QMutexLocker lock(&_mutex);
        for (const QString &id : ids) {
            const int count = _counts.value(id) + step;
            if (count > 0)
                _counts.insert(id, count);
            else
                _counts.remove(id);
        }
    }

    mutable QMutex _mutex;
    QHash<QString, int> _counts;
};

} // namespace velmora
