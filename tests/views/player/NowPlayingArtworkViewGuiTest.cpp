// The now-playing cover draws again only when what it shows changes: the same track's notices
// arrive several times around a track change, and each paint of the placeholder used to render
// its symbol anew.
#include "views/player/NowPlayingArtworkView.h"

#include "support/PaintCounter.h"
#include "support/Polling.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

namespace {

QImage cover(QColor colour) {
    QImage image(300, 300, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

class NowPlayingArtworkViewGuiTest : public ::testing::Test {
protected:
    NowPlayingArtworkViewGuiTest() {
        static_cast<QWidget&>(view).show(); // the view's own show() takes what to show
        QApplication::processEvents();
    }

    // Shows `artwork` for track 7 and lets the fade end.
    void showSettled(const LoadingState& state, const QImage& artwork) {
        view.show(state, artwork, 7, QString("Album"));
        ASSERT_TRUE(Polling::until([&] { return view.fadeProgress() == 1; })) << view.fadeProgress();
        QApplication::processEvents(); // the fade's last frame is painted
    }

    NowPlayingArtworkView view;
};

TEST_F(NowPlayingArtworkViewGuiTest, TheSameFaceShownAgainIsNotPaintedAgain) {
    const QImage red = cover(Qt::red);
    struct Case {
        LoadingState state;
        QImage artwork;
        NowPlayingArtworkView::Face face;
    };
    for (const Case& c :
         {Case{LoadingState::failed("none"), QImage(), NowPlayingArtworkView::Face::placeholder},
          Case{LoadingState::loaded(), red, NowPlayingArtworkView::Face::image}}) {
        showSettled(c.state, c.artwork);
        ASSERT_EQ(view.face(), c.face);
        PaintCounter counter(&view);
        for (int i = 0; i < 5; ++i) {
            view.show(c.state, c.artwork, 7, QString("Album"));
        }
        QApplication::processEvents();
        EXPECT_EQ(counter.paints, 0) << "face " << static_cast<int>(c.face);
    }
}

TEST_F(NowPlayingArtworkViewGuiTest, ANewImageOrFaceOrTrackIsPainted) {
    showSettled(LoadingState::loaded(), cover(Qt::red));
    PaintCounter counter(&view);
    view.show(LoadingState::loaded(), cover(Qt::blue), 7, QString("Album"));
    QApplication::processEvents();
    EXPECT_GE(counter.paints, 1) << "a new image of the same track";
    const QImage shown = view.grab().toImage();
    EXPECT_EQ(QColor(shown.pixel(shown.width() / 2, shown.width() / 2)), QColor(Qt::blue));

    view.show(LoadingState::loading(), QImage(), 7, QString("Album"));
    QApplication::processEvents();
    EXPECT_GE(counter.paints, 2) << "the spinner in place of the image";

    const int before = counter.paints;
    view.show(LoadingState::loading(), QImage(), 8, QString("Album"));
    EXPECT_TRUE(Polling::until([&] { return counter.paints > before + 2; })) << "another track fades in";
}

// Rendered once and drawn from then on, but again in a new colour (a light or dark switch).
TEST_F(NowPlayingArtworkViewGuiTest, ThePlaceholderIsRenderedOncePerColour) {
    showSettled(LoadingState::failed("none"), QImage());
    ASSERT_EQ(view.face(), NowPlayingArtworkView::Face::placeholder);
    const qint64 rendered = view.placeholderPixmap().cacheKey();
    ASSERT_FALSE(view.placeholderPixmap().isNull());
    view.repaint();
    view.repaint();
    EXPECT_EQ(view.placeholderPixmap().cacheKey(), rendered);

    QPalette other = view.palette();
    other.setColor(QPalette::WindowText, QColor(250, 20, 20));
    other.setColor(QPalette::Text, QColor(250, 20, 20));
    view.setPalette(other);
    view.repaint();
    EXPECT_NE(view.placeholderPixmap().cacheKey(), rendered) << "the old colour was kept";
    EXPECT_EQ(view.placeholderPixmap().devicePixelRatio(), view.devicePixelRatio());
}

} // namespace
