// The watch on a program the capture waits for: a program that makes no
// progress is stopped, unless it waits on work of the capture's own, which
// may take any time on a busy machine.
#include <gtest/gtest.h>

#include <chrono>
#include <sys/wait.h>
#include <thread>

#include "capture/video/child_process.h"

namespace {

using namespace std::chrono_literals;

// A program that uses no processor time and moves nothing.
int start_idle_program() {
    std::string error;
    const int pid = capture::start_process({{"/bin/sleep", "60"}, {}, -1, -1}, "sleep", error);
    EXPECT_GT(pid, 0) << error;
    return pid;
}

TEST(ProcessWatch, NeverStopsAProgramWaitingOnTheCapturesOwnWorkAndStopsItAfter) {
    const int pid = start_idle_program();
    ASSERT_GT(pid, 0);
    capture::ProcessWatch watch(pid, -1, "sleep", {50ms, 200ms, "process_watch_test"});
    testing::internal::CaptureStderr();
    {
        // Ten limits long: looks that come late, as on a loaded machine,
        // change nothing while the work lasts.
        const capture::OwnWork rendering(watch);
        for (const auto end = std::chrono::steady_clock::now() + 2s; std::chrono::steady_clock::now() < end;) {
            ASSERT_TRUE(watch.waiting());
            std::this_thread::sleep_for(150ms);
        }
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the wait was the capture's, not said as the program's";

    // Once the work is over the program's own idleness counts again.
    testing::internal::CaptureStderr();
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (watch.waiting() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(20ms);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(watch.gave_up());
    EXPECT_NE(said.find("waiting for sleep"), std::string::npos) << said;
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "stopped with its group";
}

}  // namespace
