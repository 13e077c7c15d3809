// The shared frame clock: marks collect until a frame, each marked window paints once per frame,
// and the clock runs only while something waits.
#include "ui/frame_clock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <memory>
#include <string>

namespace rdl {
namespace {

TEST(FrameClock, EachMarkedWindowPaintsOncePerFrameInTheOrderMarked) {
    std::string painted;
    FrameRequest a([&painted] { painted += 'a'; });
    FrameRequest b([&painted] { painted += 'b'; });
    FrameRequest c([&painted] { painted += 'c'; });
    FrameClock::RunFrame();
    EXPECT_EQ(painted, "") << "nothing marked";
    b.Mark();
    a.Mark();
    b.Mark();  // marked twice, painted once
    EXPECT_TRUE(a.Marked());
    EXPECT_EQ(FrameClock::Pending(), 2);
    FrameClock::RunFrame();
    EXPECT_EQ(painted, "ba");
    EXPECT_FALSE(a.Marked());
    EXPECT_FALSE(b.Marked());
    EXPECT_EQ(FrameClock::Pending(), 0);
    FrameClock::RunFrame();
    EXPECT_EQ(painted, "ba");
}

TEST(FrameClock, APaintThatMarksAgainWaitsForTheNextFrame) {
    int paints = 0;
    std::unique_ptr<FrameRequest> again;
    again = std::make_unique<FrameRequest>([&] {
        if (++paints < 3) again->Mark();
    });
    again->Mark();
    FrameClock::RunFrame();
    EXPECT_EQ(paints, 1);
    EXPECT_TRUE(again->Marked());
    FrameClock::RunFrame();
    FrameClock::RunFrame();
    FrameClock::RunFrame();
    EXPECT_EQ(paints, 3);
    EXPECT_FALSE(again->Marked());
}

TEST(FrameClock, CancelledOrEndedRequestsDoNotPaint) {
    struct Case {
        const char* what;
        bool cancel;  // else the request ends
    };
    for (const Case& c : {Case{"cancelled", true}, Case{"ended", false}}) {
        int paints = 0;
        auto request = std::make_unique<FrameRequest>([&paints] { ++paints; });
        request->Mark();
        if (c.cancel)
            request->Cancel();
        else
            request.reset();
        EXPECT_EQ(FrameClock::Pending(), 0) << c.what;
        FrameClock::RunFrame();
        EXPECT_EQ(paints, 0) << c.what;
    }
}

// A window that closes another during a frame: the closed one's turn in that frame does not come.
TEST(FrameClock, ARequestEndedByAnotherPaintInTheSameFrameIsSkipped) {
    int laterPaints = 0;
    auto later = std::make_unique<FrameRequest>([&laterPaints] { ++laterPaints; });
    FrameRequest first([&later] { later.reset(); });
    first.Mark();
    later->Mark();
    FrameClock::RunFrame();
    EXPECT_EQ(later, nullptr);
    EXPECT_EQ(laterPaints, 0);
}

// The clock's own timer paints a marked window, then stops once a tick finds nothing marked.
TEST(FrameClock, TheTimerRunsOnlyWhileSomethingIsMarked) {
    int paints = 0;
    FrameRequest request([&paints] { ++paints; });
    request.Mark();
    EXPECT_TRUE(FrameClock::Running());
    EXPECT_TRUE(QTest::qWaitFor([] { return !FrameClock::Running(); }, 10000));
    EXPECT_EQ(paints, 1);
    EXPECT_FALSE(request.Marked());
}

}  // namespace
}  // namespace rdl
