/*
 * Compares names through a pair of collators that each thread builds for itself on first use. A
 * locale reset only raises a shared counter; each thread notices the new number on its next call
 * and rebuilds its own pair, so no lock is needed.
 */
#include "shared/Collation.h"

#include <atomic>
#include <memory>

namespace {

std::atomic<int> localeGeneration{0};

QCollator makeCollator(bool numeric) {
    QCollator collator(Collation::collationLocale());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(numeric);
    return collator;
}

struct ThreadCollators {
    // Differs from the counter's starting 0, so a thread's first call builds its collators.
    int generation = -1;
    std::unique_ptr<QCollator> standard;
    std::unique_ptr<QCollator> caseInsensitive;
};

ThreadCollators& collators() {
    thread_local ThreadCollators perThread;
    const int generation = localeGeneration.load(std::memory_order_acquire);
    if (perThread.generation != generation) {
        perThread.standard = std::make_unique<QCollator>(makeCollator(true));
        perThread.caseInsensitive = std::make_unique<QCollator>(makeCollator(false));
        // Stores the number read before the rebuild, so a reset during it is caught by the next
        // call.
        perThread.generation = generation;
    }
    return perThread;
}

} // namespace

QLocale Collation::collationLocale() {
    const QLocale user;
    if (user.language() == QLocale::C) {
        return QLocale(QLocale::English, QLocale::UnitedStates);
    }
    return user;
}

int Collation::standardCompare(const QString& a, const QString& b) {
    return collators().standard->compare(a, b);
}

int Collation::caseInsensitiveCompare(const QString& a, const QString& b) {
    return collators().caseInsensitive->compare(a, b);
}

// Keys compare only with keys from the same collator settings, so those kept across a reset must
// be built again.
QCollatorSortKey Collation::standardSortKey(const QString& text) {
    return collators().standard->sortKey(text);
}

QCollatorSortKey Collation::caseInsensitiveSortKey(const QString& text) {
    return collators().caseInsensitive->sortKey(text);
}

void Collation::resetForLocaleChange() {
    localeGeneration.fetch_add(1, std::memory_order_acq_rel);
}
