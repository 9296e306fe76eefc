/*
 * Drives the star control with mouse events and reads back what it reports and paints. The control
 * only signals the rating a click asks for; the host must store it and hand it back through
 * setRating. Painting is checked by counting amber pixels, both for the widget and for the static
 * painter that table cells share.
 */
#include "ui/StarRatingView.h"

#include "support/QtPrinters.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Has three outcomes: a star number, an empty optional when the click clears the rating, and -1
// when no signal came. The event goes straight to the view, so x may be fractional or lie past its
// edge, and the spy is filled by the time sendEvent returns.
std::optional<int> pressAt(StarRatingView& view, double x) {
    QSignalSpy chosen(&view, &StarRatingView::ratingChosen);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(x, view.height() / 2.0),
                      view.mapToGlobal(QPointF(x, 6)), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(&view, &press);
    if (chosen.isEmpty()) {
        return -1; // nothing reported
    }
    return chosen.first().first().value<std::optional<int>>();
}

// Counts nearly opaque pixels close to the theme's amber; the tolerances let slightly blended
// pixels count while white or grey ones do not.
int amberPixels(const QImage& image) {
    const QColor amber = Theme::amber();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += (c.alpha() > 200 && std::abs(c.red() - amber.red()) < 20 &&
                      std::abs(c.green() - amber.green()) < 20 && c.blue() < 40)
                         ? 1
                         : 0;
        }
    }
    return count;
}

TEST(StarRatingViewGuiTest, AClickReportsTheStarUnderItAndNeverStoresIt) {
    StarRatingView view;
    view.setStarSize(12);
    view.resize(view.sizeHint());
    // Five stars of 12 and four gaps of 2 make 68.
    EXPECT_EQ(view.sizeHint(), QSize(68, 12));
    struct Case {
        std::optional<int> rating;
        double x;
        std::optional<int> reported; // -1: nothing
    };
    const Case cases[] = {
        {std::nullopt, 0, 1},
        {std::nullopt, 13, 1},
        {std::nullopt, 14, 2},
        {std::nullopt, 40, 3},
        {std::nullopt, 69.9, 5},
        {std::nullopt, 70, -1},
        {std::nullopt, 100, -1},
        {3, 30, std::nullopt}, // the current rating clears
        {3, 50, 4},
        {5, 1, 1},
    };
    for (const Case& c : cases) {
        view.setRating(c.rating);
        EXPECT_EQ(pressAt(view, c.x), c.reported) << c.x;
        EXPECT_EQ(view.rating(), c.rating) << "the host hands back what it stored";
    }
}

// The step from star to star is 16 + 2 = 18, so 17.9 is still star 1 and 18 is star 2.
TEST(StarRatingViewGuiTest, LargerStarsKeepTheTwoPixelGap) {
    StarRatingView view;
    view.setStarSize(16);
    view.resize(view.sizeHint());
    EXPECT_EQ(view.sizeHint(), QSize(88, 16));
    EXPECT_EQ(pressAt(view, 17.9), 1);
    EXPECT_EQ(pressAt(view, 18), 2);
    EXPECT_EQ(pressAt(view, 87), 5);
}

TEST(StarRatingViewGuiTest, TheAccessibleNameAndTheFilledStarsFollowTheRating) {
    StarRatingView view;
    view.setStarSize(16);
    view.resize(view.sizeHint());
    EXPECT_EQ(view.accessibleName(), "Rating: unrated");
    const int none = amberPixels(view.grab().toImage());
    view.setRating(3);
    EXPECT_EQ(view.accessibleName(), "Rating: 3 of 5 stars");
    const int three = amberPixels(view.grab().toImage());
    view.setRating(7);
    const int all = amberPixels(view.grab().toImage());
    EXPECT_EQ(none, 0);
    EXPECT_GT(three, 0);
    // Three stars' worth of pixels scaled to five; the tolerance three / 6 is half a star, so one
    // star too few or too many fails.
    EXPECT_NEAR(all, three * 5 / 3, three / 6 + 2) << "above 5 fills all five";

    // The table's cell painter draws the same stars.
    QImage cell(68, 24, QImage::Format_ARGB32);
    cell.fill(Qt::white);
    QPainter painter(&cell);
    StarRatingView::paintStars(painter, cell.rect(), 2, view.palette(), 12);
    // The painter must be finished before the image is read.
    painter.end();
    // At 12 pixels a star, the left part holds stars 1 and 2 (0 to 25) and the right part starts
    // at star 3 (28).
    QImage left = cell.copy(0, 0, 26, 24), right = cell.copy(28, 0, 40, 24);
    EXPECT_GT(amberPixels(left), 0);
    EXPECT_EQ(amberPixels(right), 0);
}

TEST(StarRatingViewGuiTest, ADisabledControlReportsNothing) {
    StarRatingView view;
    view.setStarSize(12);
    view.resize(view.sizeHint());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.setEnabled(false);
    QSignalSpy chosen(&view, &StarRatingView::ratingChosen);
    QTest::mouseClick(&view, Qt::LeftButton, {}, {20, 6});
    EXPECT_TRUE(chosen.isEmpty());
    // The same click now reports, which shows that the silence before came from the disabled state
    // and not from a missed position.
    view.setEnabled(true);
    QTest::mouseClick(&view, Qt::LeftButton, {}, {20, 6});
    EXPECT_EQ(chosen.size(), 1);
}

} // namespace
