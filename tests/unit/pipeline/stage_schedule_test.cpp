// Two chains of stages side by side: the output and the end of the run are
// those of the chains one after the other, whichever finishes first.
#include <gtest/gtest.h>

#include <string>

#include "core/diagnostics.h"
#include "driver/stage_schedule.h"
#include "support/fake_host.h"
#include "support/test_support.h"

namespace tarnwick {
namespace {

// One parameter set: whether the stub chain and the proxy chain each report their failure message,
// the full text expected on the captured output, and the exit code expected from run_chains.
struct Chains {
    bool stub_fails;
    bool proxy_fails;
    const char* output;
    int exit_code;  // -1: the chains returned
};

// Info lines each side prints when it does not fail, in the order of the chains; they are pieced
// together into the expected outputs below.
const char* const STUB_SIDE = "Info I1102: Starting stub.dll generation\nInfo I1103: Starting exe generation\n";
const char* const PROXY_SIDE = "Info I1104: Starting proxy.dll generation\nInfo I1105: Starting dll generation\n";

// Member order matters: fake, shell and output are declared before run, so they already exist when
// the constructor passes host() to run; declaring run first would hand it members not yet built.
class SideBySide : public ::testing::TestWithParam<Chains> {
protected:
    SideBySide() : run(host()) { run.diag.out = output.stream(); }

    // Everything comes from the fake host except the shell, which is the test's EagerSideJobs, so
    // any side job the schedule starts goes through it and shows up in shell.started.
    platform::Host host() { return platform::Host{fake.registry, shell, fake.files, fake.environment, fake.uuids}; }

    // test::exit_code_of turns a fatal report that ends the run into its exit code, and yields -1
    // when both chains return, which is what each parameter's exit_code is compared against.
    int run_chains() {
        const Chains& chains = GetParam();
        return test::exit_code_of([&] {
            run_side_by_side(
                run,
                [&](tarnwick::Run& r) {
                    report_message(r.diag, msg::STARTING_STUB, msg::STARTING_STUB_TEXT, nullptr);
                    if (chains.stub_fails) {
                        // Reporting this failure ends the run: STUB_FAILS stops at the fatal line
                        // followed by "Wrapper Error", without the exe line and without anything
                        // from the proxy chain.
                        report_message(r.diag, msg::BUILDING_STUB_FAILED, msg::BUILDING_STUB_FAILED_TEXT, nullptr);
                    }
                    report_message(r.diag, msg::STARTING_EXE, msg::STARTING_EXE_TEXT, nullptr);
                },
                [&](tarnwick::Run& r) {
                    report_message(r.diag, msg::STARTING_PROXY, msg::STARTING_PROXY_TEXT, nullptr);
                    if (chains.proxy_fails) {
                        report_message(r.diag, msg::BUILDING_PROXY_FAILED, msg::BUILDING_PROXY_FAILED_TEXT, nullptr);
                    }
                    report_message(r.diag, msg::STARTING_DLL, msg::STARTING_DLL_TEXT, nullptr);
                    // The only warning, with "f" put into its text; together with the four
                    // Starting lines it gives the counts checked when the run ends normally.
                    report_message(r.diag, msg::VOID_POINTER_HANDLE, msg::VOID_POINTER_HANDLE_TEXT, nullptr, "f");
                });
        });
    }

    test::FakeHost fake;
    test::EagerSideJobs shell;
    test::CapturedOutput output;
    tarnwick::Run run;
};

TEST_P(SideBySide, OutputAndEndAreThoseOfTheSequentialRun) {
    const Chains& chains = GetParam();
    EXPECT_EQ(run_chains(), chains.exit_code);
    EXPECT_EQ(output.text(), chains.output);
    // Even when a chain fails, exactly one side job must have been started through the shell.
    EXPECT_EQ(shell.started, 1);
    if (chains.exit_code < 0) {
        // The side chain's messages count as if they had been reported here.
        EXPECT_EQ(run.diag.info_count, 4);
        EXPECT_EQ(run.diag.warning_count, 1);
    }
}

TEST_P(SideBySide, OneAfterTheOtherWhenAskedForTheSequentialWay) {
    const Chains& chains = GetParam();
    // With TARNWICK_SEQUENTIAL set in the fake environment no side job is started, yet output and
    // exit code must be the same as side by side.
    fake.environment.put("TARNWICK_SEQUENTIAL", "1");
    EXPECT_EQ(run_chains(), chains.exit_code);
    EXPECT_EQ(output.text(), chains.output);
    EXPECT_EQ(shell.started, 0);
}

// Stub lines, then proxy lines, then the warning: the sequential order, whatever order the chains
// actually ran in.
const std::string BOTH = std::string(STUB_SIDE) + PROXY_SIDE +
                         "Warning W2404: Function f passes a void pointer as a handle; a buffer without a size would "
                         "not cross\n";
const std::string STUB_FAILS =
    "Info I1102: Starting stub.dll generation\nFatal F4012: Building Stubdll failed, exiting program!\nWrapper Error";
// The stub chain completes; the proxy chain stops right after its first info line.
const std::string PROXY_FAILS = std::string(STUB_SIDE) +
                                "Info I1104: Starting proxy.dll generation\nFatal F4014: Building Proxydll failed, "
                                "exiting program!\nWrapper Error";

// All four combinations of failing chains.
INSTANTIATE_TEST_SUITE_P(Chains, SideBySide,
                         ::testing::Values(Chains{false, false, BOTH.c_str(), -1},
                                           Chains{false, true, PROXY_FAILS.c_str(), EXIT_FATAL},
                                           // Both fail: the stub side's message, as it comes first.
                                           Chains{true, true, STUB_FAILS.c_str(), EXIT_FATAL},
                                           Chains{true, false, STUB_FAILS.c_str(), EXIT_FATAL}));


}  // namespace
}  // namespace tarnwick
