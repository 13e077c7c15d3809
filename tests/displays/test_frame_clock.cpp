// The shared frame clock: marks collect until a frame, each marked window paints once per frame,
// and the clock runs only while something waits.
#include "ui/frame_clock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace rdl {
namespace {

// Frames only when the test runs one.
class FrameClockTest : public ::testing::Test {
protected:
    void SetUp() override { FrameClock::Hold(true); }
    void TearDown() override { FrameClock::Hold(false); }
};

TEST_F(FrameClockTest, EachMarkedWindowPaintsOncePerFrameInTheOrderMarked) {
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

TEST_F(FrameClockTest, APaintThatMarksAgainWaitsForTheNextFrame) {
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

TEST_F(FrameClockTest, CancelledOrEndedRequestsDoNotPaint) {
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
TEST_F(FrameClockTest, ARequestEndedByAnotherPaintInTheSameFrameIsSkipped) {
    int laterPaints = 0;
    auto later = std::make_unique<FrameRequest>([&laterPaints] { ++laterPaints; });
    FrameRequest first([&later] { later.reset(); });
    first.Mark();
    later->Mark();
    FrameClock::RunFrame();
    EXPECT_EQ(later, nullptr);
    EXPECT_EQ(laterPaints, 0);
}

// The clock's own scheduling, on a clock the test moves: a mark after the interval paints as soon
// as the events already queued are done; a mark within it waits for a later mark past the interval
// (the next notification), or for the late timer when none comes.
class FrameScheduleTest : public ::testing::Test {
protected:
    void SetUp() override {
        FrameClock::SetTimeSource([this] { return m_now; });
        Frame();  // a first frame at 1000 ms
    }
    void TearDown() override {
        m_request.Cancel();
        EXPECT_TRUE(QTest::qWaitFor([] { return !FrameClock::Running(); }, 10000));
        FrameClock::SetTimeSource(nullptr);
    }
    void Frame() {
        m_now = 1000;
        FrameRequest first([] {});
        first.Mark();
        FrameClock::RunFrame();
        Settle();  // the frame the mark posted finds nothing left
    }
    static void Settle() { QCoreApplication::processEvents(); }

    int64_t m_now = 0;
    int m_paints = 0;
    FrameRequest m_request{[this] { ++m_paints; }};
};

TEST_F(FrameScheduleTest, AMarkAfterTheIntervalPaintsOnceTheQueueIsDone) {
    m_now += FrameClock::kIntervalMs;
    m_request.Mark();
    m_request.Mark();  // a second window's notification in the same wake-up
    EXPECT_TRUE(FrameClock::Running());
    EXPECT_EQ(m_paints, 0) << "not inside the notification";
    Settle();
    EXPECT_EQ(m_paints, 1);
    EXPECT_FALSE(FrameClock::Running());
}

TEST_F(FrameScheduleTest, AMarkWithinTheIntervalWaitsForTheNextNotification) {
    m_now += FrameClock::kIntervalMs - 10;
    m_request.Mark();
    EXPECT_TRUE(FrameClock::Running()) << "the late timer waits";
    Settle();
    EXPECT_EQ(m_paints, 0);
    m_now += 10;
    m_request.Mark();
    Settle();
    EXPECT_EQ(m_paints, 1);
    EXPECT_FALSE(FrameClock::Running()) << "the late timer is not needed";
}

TEST_F(FrameScheduleTest, WithoutAFurtherNotificationTheLateTimerPaints) {
    m_now += 1;
    m_request.Mark();
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_paints > 0; }, 10000));
    EXPECT_EQ(m_paints, 1);
    EXPECT_FALSE(FrameClock::Running());
}

// A notification gathered across the windows paints a due frame as the gathering ends, in the
// same call: nothing is posted. Not yet due, the marks wait for the clock as any mark; an inner
// gathering's end leaves them to the outer one.
TEST_F(FrameScheduleTest, AGatheredNotificationPaintsAsItEndsWithoutPosting) {
    m_now += FrameClock::kIntervalMs;
    {
        const FrameGathering gathering;
        m_request.Mark();
        {
            const FrameGathering inner;
            m_request.Mark();
        }
        EXPECT_EQ(m_paints, 0) << "the outer gathering still lasts";
        EXPECT_FALSE(FrameClock::Running()) << "nothing posted while gathering";
    }
    EXPECT_EQ(m_paints, 1);
    EXPECT_FALSE(FrameClock::Running());
    Settle();
    EXPECT_EQ(m_paints, 1);

    m_now += FrameClock::kIntervalMs - 10;
    {
        const FrameGathering gathering;
        m_request.Mark();
    }
    EXPECT_EQ(m_paints, 1) << "not due yet";
    EXPECT_TRUE(FrameClock::Running()) << "the late timer waits";
    m_now += 10;
    {
        const FrameGathering gathering;
        m_request.Mark();
    }
    EXPECT_EQ(m_paints, 2);
    EXPECT_FALSE(FrameClock::Running());
}

// The frames keep their own pace against the notifications' spacing: buffers of 1/32 s paint four
// times in five (not every other time), callbacks 23 and 46 ms apart no more often than that.
TEST_F(FrameScheduleTest, FramesKeepTheirPaceWhateverTheNotificationsSpacing) {
    struct Case {
        const char* what;
        std::vector<int> gaps;  // microseconds between notifications, repeated
        int fewest, most;       // frames over one second
    };
    const Case cases[] = {
        {"buffers of 1/32 s", {31250}, 25, 25},
        {"callbacks of 1024 frames", {23220, 46440}, 18, 25},
        {"buffers of 1/20 s", {50000}, 20, 20},
    };
    for (const Case& c : cases) {
        m_now += 5000;  // a pause: the pace starts again at this frame
        m_request.Mark();
        Settle();
        m_paints = 0;
        int64_t micros = m_now * 1000;
        const int64_t end = micros + 1000000;
        size_t next = 0;
        while (true) {
            micros += c.gaps[next++ % c.gaps.size()];
            if (micros > end) break;
            m_now = micros / 1000;
            m_request.Mark();
            Settle();
        }
        EXPECT_GE(m_paints, c.fewest) << c.what;
        EXPECT_LE(m_paints, c.most) << c.what;
        m_request.Cancel();
    }
}

// After a pause the next mark paints at once, and the one after waits a whole interval: the
// frames missed in the pause are not made up.
TEST_F(FrameScheduleTest, APauseDoesNotBringABurstOfFrames) {
    m_now += 5000;
    m_request.Mark();
    Settle();
    EXPECT_EQ(m_paints, 1);
    m_now += FrameClock::kIntervalMs - 1;
    m_request.Mark();
    Settle();
    EXPECT_EQ(m_paints, 1);
    m_now += 1;
    m_request.Mark();
    Settle();
    EXPECT_EQ(m_paints, 2);
}

}  // namespace
}  // namespace rdl
