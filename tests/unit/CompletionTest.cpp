// The completion a media graph's WaitForCompletion waits on: which reports
// end the wait, the counted sinks, what a reset forgets, and the first
// error kept for the messages users read.
#include "platform/media/Completion.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

// One kind of report and the two outcome flags the wait must then give.
struct Report {
  const char* name;
  std::function<void(Completion&)> note;
  bool delivered;
  bool failed;
};

TEST(Completion, EachReportEndsTheWaitWithWhatItSays) {
  const Report reports[] = {
      {"delivered", [](Completion& c) { c.NoteDelivered(); }, true, false},
      {"missed", [](Completion& c) { c.NoteMissed(); }, false, false},
      {"unreliable", [](Completion& c) { c.NoteUnreliable(); }, false, false},
      {"past the end", [](Completion& c) { c.NotePastEnd(); }, false, false},
      {"error", [](Completion& c) { c.NoteError("stream error"); }, false, true},
  };
  for (const Report& report : reports) {
    SCOPED_TRACE(report.name);
    Completion completion;
    // This sink never ends, so only the report itself can complete the wait.
    completion.AddSink();
    Completion::Outcome outcome;
    // A limit of 0 polls: the answer comes at once, complete or not.
    EXPECT_FALSE(completion.Wait(0, &outcome)) << "complete before any report";
    report.note(completion);
    ASSERT_TRUE(completion.Wait(0, &outcome));
    EXPECT_EQ(outcome.delivered, report.delivered);
    EXPECT_EQ(outcome.failed, report.failed);
    completion.Reset();
    EXPECT_FALSE(completion.Wait(0, &outcome)) << "a reset forgets the report";
  }
}

TEST(Completion, EveryCountedSinkEndsBeforeTheGraphCompletesAndAFlushReopensIt) {
  Completion completion;
  Completion::Outcome outcome;
  EXPECT_FALSE(completion.Wait(0, &outcome)) << "no sink: nothing to end";
  const int video = completion.AddSink();
  const int audio = completion.AddSink();
  completion.NoteEndOfStream(video, true);
  // Were the repeat counted, two ends for two sinks would complete the graph while the audio still
  // runs.
  completion.NoteEndOfStream(video, true);  // said twice, counted once
  EXPECT_FALSE(completion.Wait(0, &outcome));
  completion.NoteEndOfStream(audio, true);
  EXPECT_TRUE(completion.Wait(0, &outcome));
  completion.Reset();
  // Unlike the reports, which a reset forgets, the ends of both sinks still stand.
  EXPECT_TRUE(completion.Wait(0, &outcome)) << "a reset keeps the sinks that ended";
  // Passing false takes back the audio's end, leaving one of two sinks ended.
  completion.NoteEndOfStream(audio, false);
  EXPECT_FALSE(completion.Wait(0, &outcome)) << "a flushed sink has not ended";
}

// The graph's one account of a failure: a run's first error (its own
// account and the engine's words), else what was found of the source.
TEST(Completion, TheFirstErrorIsKeptWithItsDetailUntilTheResetThenTheSourceIsTold) {
  Completion completion;
  EXPECT_TRUE(completion.Failure().message.empty());
  EXPECT_TRUE(completion.Failure().account.empty());
  const EngineError probe{"", "Your GStreamer installation is missing a plug-in.",
                          "gstdecodebin2.c(4719): no suitable plugins found"};
  // Noted before any error, yet told only while no error stands: the checks before the reset see
  // the stream error instead.
  completion.NoteSource("no decoder for audio/x-wma", probe);
  completion.NoteError("Internal data stream error.", "qtdemux.c(6619): no known streams found");
  // A later error must neither replace the first nor blank its detail, although it brings none
  // itself.
  completion.NoteError("the pipeline could not start");
  EXPECT_EQ(completion.Failure().account, "Internal data stream error.");
  EXPECT_EQ(completion.Failure().message, "Internal data stream error.");
  EXPECT_EQ(completion.Failure().detail, "qtdemux.c(6619): no known streams found");
  // The reset drops the run's error but keeps the source finding: its account is the text passed
  // to NoteSource, its message and detail are the probe's.
  completion.Reset();
  EXPECT_EQ(completion.Failure().account, "no decoder for audio/x-wma");
  EXPECT_EQ(completion.Failure().message, "Your GStreamer installation is missing a plug-in.");
  EXPECT_EQ(completion.Failure().detail, "gstdecodebin2.c(4719): no suitable plugins found");
  // An error without detail leaves the detail empty; the probe's must not show through beside
  // another failure's message.
  completion.NoteError("a decoded stream could not be linked");
  EXPECT_EQ(completion.Failure().message, "a decoded stream could not be linked");
  EXPECT_TRUE(completion.Failure().detail.empty());
  completion.Restart();
  completion.NoteAccount("its frames cannot be counted: the file holds no decodable video stream");
  EXPECT_EQ(completion.Failure().account, "its frames cannot be counted: the file holds no decodable video stream");
}

TEST(Completion, AWaitWithoutLimitWakesOnAReportFromAnotherThread) {
  Completion completion;
  completion.AddSink();
  // The report may come before or after the wait begins, so it has to be remembered as well as
  // signalled.
  std::thread streaming([&] { completion.NoteDelivered(); });
  Completion::Outcome outcome;
  // With -1 there is no time limit, so a lost wake-up hangs here instead of failing a check.
  EXPECT_TRUE(completion.Wait(-1, &outcome));
  EXPECT_TRUE(outcome.delivered);
  // The thread uses the completion by reference and must be joined before either is destroyed;
  // destroying a joinable std::thread ends the program.
  streaming.join();
}

}  // namespace
