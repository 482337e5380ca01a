#include "Platform/Process/ProcessRunner.h"

#include "Platform/tests/TestSupport.h"

#include <cerrno>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace vesk::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ScopedEnvironment;
using testing::TemporaryFolder;

ProcessRequest request(fs::path program, std::vector<std::string> arguments = {}) {
    ProcessRequest r;
    r.executable = std::move(program);
    r.arguments = std::move(arguments);
    return r;
}

std::string errorCode(const ProcessRequest& r, int* systemError = nullptr) {
    try {
        LinuxProcessRunner{}.run(r);
    } catch (const ProcessError& e) {
        if (systemError) *systemError = e.systemError();
        return e.code();
    }
    return "no error";
}

TEST(LinuxProcessRunner, RunsAProgramByItsArguments) {
    auto result = LinuxProcessRunner{}.run(request("/bin/echo", {"hello", "world"}));
    EXPECT_EQ(result.standardOutput, "hello world\n");
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.succeeded());
}

TEST(LinuxProcessRunner, ShellCharactersInArgumentsArePassedLiterally) {
    TemporaryFolder folder;
    std::vector<std::string> hostile{"$(touch pwned)", "`touch pwned2`", "; touch pwned3",
                                     "a | b", "*", "$HOME", "it's \"quoted\"", "", "two\nlines"};
    std::vector<std::string> arguments{"%s\\n"};
    arguments.insert(arguments.end(), hostile.begin(), hostile.end());
    auto r = request("/usr/bin/printf", arguments);
    r.workingDirectory = folder.path();
    auto result = LinuxProcessRunner{}.run(r);
    std::string expected;
    for (const auto& a : hostile) expected += a + "\n";
    EXPECT_EQ(result.standardOutput, expected);
    EXPECT_TRUE(fs::is_empty(folder.path())) << "nothing may have been run by a shell";
}

TEST(LinuxProcessRunner, StandardInputIsPassedThroughWithEveryByte) {
    std::string input;
    // Larger than a pipe's buffer, with NUL and high bytes, so writing and
    // reading must interleave.
    for (int i = 0; i < 300'000; ++i) input.push_back(static_cast<char>(i % 256));
    auto r = request("/bin/cat");
    r.standardInput = input;
    auto result = LinuxProcessRunner{}.run(r);
    EXPECT_EQ(result.standardOutput.size(), input.size());
    EXPECT_TRUE(result.standardOutput == input);
    EXPECT_EQ(result.exitCode, 0);
}

TEST(LinuxProcessRunner, InputToAChildThatDoesNotReadIsDropped) {
    auto r = request("/bin/true");
    r.standardInput = std::string(1 << 20, 'x');
    auto result = LinuxProcessRunner{}.run(r); // must not die of SIGPIPE
    EXPECT_EQ(result.exitCode, 0);
}

TEST(LinuxProcessRunner, WithoutInputTheChildReadsEndOfFile) {
    auto result = LinuxProcessRunner{}.run(request("/bin/cat"));
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.exitCode, 0);
}

struct StatusCase {
    const char* script;
    std::optional<int> exitCode;
    std::optional<int> signal;
    std::string standardError;
};

class LinuxProcessRunnerStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(LinuxProcessRunnerStatus, ReportsHowTheChildEnded) {
    const auto& c = GetParam();
    auto result = LinuxProcessRunner{}.run(request("/bin/sh", {"-c", c.script}));
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.terminationSignal, c.signal);
    EXPECT_EQ(result.standardError, c.standardError);
    EXPECT_FALSE(result.timedOut);
    EXPECT_FALSE(result.succeeded() && c.exitCode != 0);
}

INSTANTIATE_TEST_SUITE_P(Table, LinuxProcessRunnerStatus,
                         ::testing::Values(StatusCase{"exit 0", 0, std::nullopt, ""},
                                           StatusCase{"echo oops >&2; exit 3", 3, std::nullopt,
                                                      "oops\n"},
                                           StatusCase{"exit 255", 255, std::nullopt, ""},
                                           StatusCase{"kill -TERM $$", std::nullopt, SIGTERM, ""}));

TEST(LinuxProcessRunner, ATimeOutKillsTheWholeProcessGroup) {
    // Become the reaper of orphaned descendants, so that the background
    // sleep below can be waited for once its parent is gone.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    auto r = request("/bin/sh", {"-c", "/bin/sleep 30 & echo $!; /bin/sleep 30"});
    r.timeout = 300ms;
    auto result = LinuxProcessRunner{}.run(r);
    EXPECT_TRUE(result.timedOut);
    EXPECT_FALSE(result.succeeded());
    EXPECT_EQ(result.exitCode, std::nullopt);
    EXPECT_EQ(result.terminationSignal, SIGKILL);
    EXPECT_FALSE(result.standardOutput.empty()) << "output written before the kill is kept";

    pid_t background = std::stoi(result.standardOutput);
    int status = 0;
    pid_t waited = ::waitpid(background, &status, 0);
    if (waited < 0 && errno == ECHILD) {
        // The dying shell may reap its killed background job itself before
        // the job could be handed to us; then it must simply be gone.
        EXPECT_EQ(::kill(background, 0), -1);
        EXPECT_EQ(errno, ESRCH) << "the background child outlived the kill";
    } else {
        ASSERT_EQ(waited, background);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the background child was not in the killed group";
    }
}

TEST(LinuxProcessRunner, ATimeOutAppliesAfterTheChildClosedItsOutput) {
    auto r = request("/bin/sh", {"-c", "exec >&- 2>&-; exec /bin/sleep 30"});
    r.timeout = 300ms;
    auto result = LinuxProcessRunner{}.run(r);
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.terminationSignal, SIGKILL);
}

TEST(LinuxProcessRunner, AStopRequestKillsTheChild) {
    TemporaryFolder folder;
    fs::path fifo = folder.path() / "started";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::stop_source stop;
    auto r = request("/bin/sh", {"-c", "echo up > \"$1\"; exec /bin/sleep 30", "sh", fifo.string()});
    r.stopToken = stop.get_token();
    ProcessResult result;
    std::thread runner([&] { result = LinuxProcessRunner{}.run(r); });
    // Opening the FIFO blocks until the child opens it: it is running.
    std::string line = testing::readFile(fifo);
    EXPECT_EQ(line, "up\n");
    stop.request_stop();
    runner.join();
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.terminationSignal, SIGKILL);
}

TEST(LinuxProcessRunner, AnAlreadyStoppedRequestStartsNothing) {
    TemporaryFolder folder;
    std::stop_source stop;
    stop.request_stop();
    auto r = request("/usr/bin/touch", {(folder.path() / "ran").string()});
    r.stopToken = stop.get_token();
    auto result = LinuxProcessRunner{}.run(r);
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(fs::exists(folder.path() / "ran"));
}

TEST(LinuxProcessRunner, OutputBeyondTheLimitIsDroppedWithoutBlockingTheChild) {
    auto r = request("/bin/sh", {"-c", "/usr/bin/head -c 300000 /dev/zero; "
                                       "/usr/bin/head -c 5000 /dev/zero >&2"});
    r.standardOutputLimit = 1000;
    r.standardErrorLimit = 10;
    auto result = LinuxProcessRunner{}.run(r);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, std::string(1000, '\0'));
    EXPECT_TRUE(result.standardOutputTruncated);
    EXPECT_EQ(result.standardError.size(), 10u);
    EXPECT_TRUE(result.standardErrorTruncated);
}

TEST(LinuxProcessRunner, WorkingFolder) {
    TemporaryFolder folder;
    auto r = request("/bin/pwd");
    r.workingDirectory = folder.path();
    auto result = LinuxProcessRunner{}.run(r);
    EXPECT_EQ(result.standardOutput, fs::canonical(folder.path()).string() + "\n");
}

TEST(LinuxProcessRunner, ExactEnvironmentHoldsOnlyWhatIsGiven) {
    auto r = request("/usr/bin/env");
    r.environmentMode = ProcessRequest::Environment::exact;
    r.environment = {{"A", "1"}, {"B", "two words"}};
    EXPECT_EQ(LinuxProcessRunner{}.run(r).standardOutput, "A=1\nB=two words\n");
}

TEST(LinuxProcessRunner, InheritedEnvironmentWithOverrides) {
    ScopedEnvironment mine("VESK_PROCESS_TEST", "old");
    ScopedEnvironment kept("VESK_PROCESS_KEPT", "kept");
    auto r = request("/usr/bin/env");
    r.environment = {{"VESK_PROCESS_TEST", "new"}};
    auto out = LinuxProcessRunner{}.run(r).standardOutput;
    EXPECT_NE(out.find("\nVESK_PROCESS_TEST=new\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("VESK_PROCESS_TEST=old"), std::string::npos) << out;
    EXPECT_NE(out.find("VESK_PROCESS_KEPT=kept\n"), std::string::npos) << out;
}

TEST(LinuxProcessRunner, OurOpenDescriptorsDoNotReachTheChild) {
    int leaked = ::open("/dev/null", O_RDONLY); // deliberately not close-on-exec
    ASSERT_GE(leaked, 3);
    auto result = LinuxProcessRunner{}.run(request("/bin/ls", {"/proc/self/fd"}));
    ::close(leaked);
    // ls itself holds 0, 1, 2 and the folder it lists.
    EXPECT_EQ(result.standardOutput, "0\n1\n2\n3\n");
}

TEST(LinuxProcessRunner, RequestsThatCannotStart) {
    int error = 0;
    EXPECT_EQ(errorCode(request("/nonexistent/tool"), &error), "launch_failed");
    EXPECT_EQ(error, ENOENT);
    TemporaryFolder folder;
    fs::path plain = folder.path() / "plain";
    testing::writeFile(plain, "not a program");
    fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(errorCode(request(plain), &error), "launch_failed");
    EXPECT_EQ(error, EACCES);
    EXPECT_EQ(errorCode(request("echo", {"x"})), "invalid_request") << "the PATH is never searched";
    EXPECT_EQ(errorCode(request("/bin/echo", {std::string("a\0b", 3)})), "invalid_request");

    auto badName = request("/bin/true");
    badName.environment = {{"A=B", "x"}};
    EXPECT_EQ(errorCode(badName), "invalid_request");

    auto missingFolder = request("/bin/true");
    missingFolder.workingDirectory = "/nonexistent/folder";
    EXPECT_EQ(errorCode(missingFolder), "launch_failed");
}

TEST(LinuxProcessRunner, IsExecutable) {
    TemporaryFolder folder;
    fs::path plain = folder.path() / "plain";
    testing::writeFile(plain, "#!/bin/sh\n");
    fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);
    LinuxProcessRunner runner;
    EXPECT_TRUE(runner.isExecutable("/bin/sh"));
    EXPECT_FALSE(runner.isExecutable(plain)) << "no execute permission";
    EXPECT_FALSE(runner.isExecutable("/bin")) << "a folder";
    EXPECT_FALSE(runner.isExecutable("/nonexistent/tool"));
    EXPECT_FALSE(runner.isExecutable("sh")) << "relative";
    EXPECT_FALSE(runner.isExecutable(folder.path()));
}

TEST(FakeProcessRunner, AnswersFromTheScriptAndRecordsRequests) {
    FakeProcessRunner runner;
    ProcessResult first;
    first.standardOutput = "one";
    first.exitCode = 0;
    ProcessResult second;
    second.exitCode = 2;
    runner.enqueue(first);
    runner.enqueue(second);
    runner.setExecutable("/usr/bin/curl");

    EXPECT_EQ(runner.run(request("/usr/bin/curl", {"-s"})), first);
    EXPECT_EQ(runner.run(request("/usr/bin/curl", {"-v"})), second);
    try {
        runner.run(request("/usr/bin/curl"));
        ADD_FAILURE() << "an unscripted run must throw";
    } catch (const ProcessError& e) {
        EXPECT_EQ(e.code(), "not_scripted");
    }
    auto requests = runner.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].arguments, std::vector<std::string>{"-v"});
    EXPECT_TRUE(runner.isExecutable("/usr/bin/curl"));
    EXPECT_FALSE(runner.isExecutable("/usr/bin/textutil"));

    runner.setHandler([](const ProcessRequest& r) {
        ProcessResult result;
        result.standardOutput = r.standardInput;
        result.exitCode = 0;
        return result;
    });
    auto echoed = request("/bin/cat");
    echoed.standardInput = "abc";
    EXPECT_EQ(runner.run(echoed).standardOutput, "abc");
}

} // namespace
} // namespace vesk::platform
