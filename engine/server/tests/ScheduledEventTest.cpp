/*
 * Checks when scheduled events fall due and what a server does with the due ones. The first test
 * puts made-up times to IsScheduledEventDue, with no server involved. The others store an event in
 * a live server on a frozen clock, let Check start the due events and wait for them, and then read
 * the outcome from the log and the stored last run. Runs happen on threads of their own, so a test
 * sets Hook before it starts a check and reads results after the wait.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "DataServerTestSupport.h"
#include "engine/server/ScheduledEventRules.h"
#include "platform/rtl/DateTime.h"

using namespace dataservertest;

namespace {

// The date counts whole days and the time is a fraction of a day, so their sum is one moment.
// At(12, 16, 2, 3) is Wednesday, 16 December 2026, 02:03:00.
TDateTime At(Word month, Word day, Word hour, Word minute, Word second = 0) {
  return EncodeDate(2026, month, day) + EncodeTime(hour, minute, second, 0);
}

// Open all year with the window given; every month and weekday flag set.
TConfigEventData EventOf(Byte runKind, Word fromHour, Word fromMinute, Word toHour, Word toMinute,
                         Word interval = 1) {
  TConfigEventData e;
  e.RunKind = runKind;
  e.StartDate = EncodeDate(2026, 1, 1);
  e.EndDate = EncodeDate(2026, 12, 31);
  e.StartTime = EncodeTime(fromHour, fromMinute, 0, 0);
  e.EndTime = EncodeTime(toHour, toMinute, 0, 0);
  e.Interval = interval;
  e.Days.fill(true);
  e.Months.fill(true);
  return e;
}

TEST(ScheduledEventRules, DueByRunKindWindowRangeAndElapsedUnits) {
  TConfigEventData once = EventOf(ekOnce, 2, 0, 2, 5);
  TConfigEventData daily = EventOf(ekDaily, 2, 0, 3, 0);
  TConfigEventData hourly = EventOf(ekHourly, 0, 0, 23, 59, 2);
  TConfigEventData wednesdays = EventOf(ekWeekly, 0, 0, 23, 59);
  wednesdays.Days.fill(false);
  // Days is indexed from 0 for Sunday, so 3 is Wednesday.
  wednesdays.Days[3] = true;
  TConfigEventData lastFriday = EventOf(ekMonthly, 0, 0, 23, 59);
  // A DayOfMonth above 31 picks a weekday by its turn in the month: 36 the last one, 33 the
  // second. Weekday counts from 1 for Sunday, unlike the index of Days, so 6 is Friday and 2 is
  // Monday.
  lastFriday.DayOfMonth = 36;
  lastFriday.Weekday = 6;
  TConfigEventData secondMonday = lastFriday;
  secondMonday.DayOfMonth = 33;
  secondMonday.Weekday = 2;
  TConfigEventData the31st = lastFriday;
  // The copied Weekday still says Friday, yet the event is due on 31 December 2026, a Thursday:
  // with a plain day number the weekday doesn't count.
  the31st.DayOfMonth = 31;
  TConfigEventData kind5 = EventOf(5, 0, 0, 23, 59);
  TConfigEventData upsideDown = EventOf(ekDaily, 3, 0, 2, 0);
  TConfigEventData outOfRange = once;
  // 16 December lies past this end date while 02:03 still fits the daily window, so the date range
  // alone decides.
  outOfRange.EndDate = EncodeDate(2026, 12, 1);
  // LastRun 0 stands for an event that has not run. The cases sit on the edges: a window ending at
  // 02:05 still holds at 02:05 and is closed at 02:06, and an hourly event with interval 2 that
  // last ran at 10:00:30 is not due at 12:00:29 but is at 12:00:30.
  struct TCase {
    const char* Name;
    const TConfigEventData& Event;
    TDateTime LastRun;
    TDateTime Now;
    bool Due;
  } cases[] = {
      {"once, in its window", once, 0, At(12, 16, 2, 3), true},
      {"once, window's last minute", once, 0, At(12, 16, 2, 5), true},
      {"once, after its window", once, 0, At(12, 16, 2, 6), false},
      {"once, completed", once, At(12, 15, 2, 0), At(12, 16, 2, 3), false},
      {"once, outside its date range", outOfRange, 0, At(12, 16, 2, 3), false},
      {"daily, one day after", daily, At(12, 15, 2, 0), At(12, 16, 2, 0), true},
      {"daily, a minute short", daily, At(12, 15, 2, 0), At(12, 16, 1, 59), false},
      {"daily, window after its end", upsideDown, 0, At(12, 16, 2, 30), false},
      {"hourly, a second short", hourly, At(12, 16, 10, 0, 30), At(12, 16, 12, 0, 29), false},
      {"hourly, two hours after", hourly, At(12, 16, 10, 0, 30), At(12, 16, 12, 0, 30), true},
      {"hourly, last run in the future", hourly, At(12, 17, 0, 0), At(12, 16, 12, 0), false},
      {"weekly, Wednesday", wednesdays, At(12, 9, 1, 0), At(12, 16, 12, 0), true},
      {"weekly, Thursday", wednesdays, At(12, 9, 1, 0), At(12, 17, 12, 0), false},
      {"weekly, Wednesday within a week of the last run", wednesdays, At(12, 16, 1, 0), At(12, 16, 12, 0), false},
      {"monthly, last Friday", lastFriday, 0, At(12, 25, 12, 0), true},
      {"monthly, an earlier Friday", lastFriday, 0, At(12, 18, 12, 0), false},
      {"monthly, second Monday", secondMonday, 0, At(12, 14, 12, 0), true},
      {"monthly, first Monday", secondMonday, 0, At(12, 7, 12, 0), false},
      {"monthly, the 31st of December", the31st, 0, At(12, 31, 12, 0), true},
      {"monthly, the 30th of November", the31st, 0, At(11, 30, 12, 0), false},
      {"monthly, already ran in today's window", lastFriday, At(12, 25, 0, 0), At(12, 25, 12, 0), false},
      {"monthly, ran on an earlier day", lastFriday, At(11, 27, 0, 0), At(12, 25, 12, 0), true},
      {"run kind 5", kind5, 0, At(12, 16, 12, 0), false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(IsScheduledEventDue(c.Event, c.LastRun, c.Now), c.Due);
  }
  TConfigEventData novemberOff = lastFriday;
  // Months is indexed from 0 for January, so 10 is November. 27 November 2026 is that month's last
  // Friday, which leaves the month flag as the one reason to refuse.
  novemberOff.Months[10] = false;
  EXPECT_FALSE(IsScheduledEventDue(novemberOff, 0, At(11, 27, 12, 0)));
}

// A server on a frozen clock whose event hook does what the test says.
class ScheduledEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    // 02:03 lies inside the windows the tests below give their events.
    h.Freeze(At(12, 16, 2, 3));
    h.Engine.SetOnServerScheduledEvent([this](const String& name, bool& completed) {
      // Counted before the hook is called, so a run whose hook throws is counted too.
      ++Runs;
      Hook(name, completed);
    });
  }
  // CheckScheduledEvents returns while runs may still be going on, so results can be read only
  // after the wait. A failed ASSERT here leaves this helper, not the test that called it.
  void Check() {
    h.Server->CheckScheduledEvents();
    ASSERT_TRUE(h.Server->WaitForScheduledEvents(GenerousWaitMs));
  }
  std::vector<String> Messages() {
    std::vector<String> texts;
    // 15 is the event type under which the start, end and failure of a scheduled event are logged.
    for (const TLogView& entry : h.Log(15)) texts.push_back(entry.Message);
    return texts;
  }
  TDateTime LastRun(const String& name) {
    TConfigEventData data;
    // Preset to -1 so that a lookup that fills in nothing can't pass for 0, the value of an event
    // that has not completed.
    TDateTime lastRun = -1;
    bool running = false;
    h.Config().GetEvent(name, data, lastRun, running);
    return lastRun;
  }

  TServerHarness h;
  // Atomic because the runs add to it on their own threads while the test reads it.
  std::atomic<int> Runs{0};
  std::function<void(const String&, bool&)> Hook = [](const String&, bool& completed) { completed = true; };
};

TEST_F(ScheduledEvents, AOnceEventRunsInItsWindowAndNeverAgainAfterItCompleted) {
  ASSERT_TRUE(h.Config().AddEvent("Nightly", EventOf(ekOnce, 2, 0, 2, 5)));
  Check();
  EXPECT_EQ(Runs, 1);
  EXPECT_EQ(Messages(), (std::vector<String>{"Scheduled event Nightly started", "Scheduled event Nightly completed"}));
  // The run is stamped with the start of its window, not the time it ran.
  EXPECT_DOUBLE_EQ(LastRun("Nightly"), At(12, 16, 2, 0));
  // This moves the clock to 02:04, still inside the window, so the completed run is what holds the
  // event back.
  h.Advance(60);
  Check();
  EXPECT_EQ(Runs, 1);
}

TEST_F(ScheduledEvents, AHookThatFailsOrDoesNotCompleteLeavesTheLastRun) {
  ASSERT_TRUE(h.Config().AddEvent("Failing", EventOf(ekOnce, 2, 0, 2, 5)));
  Hook = [](const String&, bool&) { throw std::runtime_error("disk full"); };
  Check();
  EXPECT_EQ(Messages().back(), "Scheduled event Failing error [disk full]");
  EXPECT_EQ(h.Log(15).back().Category, ServerLogError);
  EXPECT_EQ(LastRun("Failing"), 0);
  Hook = [](const String&, bool& completed) { completed = false; };
  Check();  // due again at once
  EXPECT_EQ(Messages().back(), "Scheduled event Failing did not complete");
  EXPECT_EQ(h.Log(15).back().Category, ServerLogWarning);
  EXPECT_EQ(LastRun("Failing"), 0);
  // Both runs count although neither completed, and the unchanged last run is what made the second
  // one due.
  EXPECT_EQ(Runs, 2);
}

TEST_F(ScheduledEvents, ARunningEventIsSkippedAndAMonthlyOneRunsOnceOnItsDay) {
  TConfigEventData monthly = EventOf(ekMonthly, 2, 0, 2, 30);
  // The 16th is the day the clock is frozen on.
  monthly.DayOfMonth = 16;
  ASSERT_TRUE(h.Config().AddEvent("Monthly", monthly));
  std::mutex lock;
  std::condition_variable released;
  bool release = false;
  // The hook holds its run until the test sets the flag. It uses the test's local variables by
  // reference, so the run has to end before the test returns.
  Hook = [&](const String&, bool& completed) {
    std::unique_lock<std::mutex> guard(lock);
    released.wait(guard, [&] { return release; });
    completed = true;
  };
  // This call returns although the hook is blocked, and leaves the event marked as running for the
  // next check to find.
  h.Server->CheckScheduledEvents();
  h.Server->CheckScheduledEvents();  // still running: skipped
  {
    std::lock_guard<std::mutex> guard(lock);
    release = true;
  }
  released.notify_all();
  ASSERT_TRUE(h.Server->WaitForScheduledEvents(GenerousWaitMs));
  EXPECT_EQ(Runs, 1);
  // The clock goes to 02:08 and the window lasts until 02:30, so the event stays back because it
  // has already run in today's window.
  h.Advance(5 * 60);
  Check();  // the same window of the same day
  EXPECT_EQ(Runs, 1);
}

}  // namespace
