// Work in a forked copy of the process: its output is held back until the
// caller finishes the job, and dropped with a job that is not finished.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/posix/posix_host.h"
#include "support/test_support.h"

namespace tarnwick::platform {
namespace {

TEST(SideJob, OutputFollowsTheCallersOwnAndTheResultComesBack) {
    PosixShell shell;
    test::CapturedOutput out;
    int changed_in_the_copy = 0;
    auto job = shell.start_side_job(out.stream(), [&](std::FILE* own) {
        changed_in_the_copy = 1;
        std::fputs("from the copy\n", own);
        return std::string("3 0 1 2");
    });
    ASSERT_NE(job, nullptr);
    std::fputs("from here\n", out.stream());
    EXPECT_EQ(job->finish(), "3 0 1 2");
    EXPECT_EQ(out.text(), "from here\nfrom the copy\n");
    // The copy shares no memory with the caller.
    EXPECT_EQ(changed_in_the_copy, 0);
}

TEST(SideJob, AJobThatIsNotFinishedLeavesNoOutput) {
    PosixShell shell;
    test::CapturedOutput out;
    {
        auto job = shell.start_side_job(out.stream(), [](std::FILE* own) {
            std::fputs("never shown\n", own);
            return std::string();
        });
        ASSERT_NE(job, nullptr);
    }
    std::fflush(out.stream());
    EXPECT_EQ(out.text(), "");
}

}  // namespace
}  // namespace tarnwick::platform
