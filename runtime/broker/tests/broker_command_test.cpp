// The broker program as a user drives it: a wrong command line named in the error, a root
// that is no folder refused at start, the address it prints, its time-stamped log without
// the connections that sent nothing, and a stop by SIGTERM within seconds.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "runtime/http/http_wire.h"
#include "testing/run_program.h"

namespace {

using namespace std::chrono_literals;

const std::string kProgram = std::string(PLEXO_BINARY_DIR) + "/bin/plexo-broker";

class BrokerCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kProgram)) GTEST_SKIP() << "plexo-broker is not built";
  }
  testkit::TempDir dir_;
};

TEST_F(BrokerCommand, CommandLine) {
  std::ofstream(dir_ / "file.txt") << "x";
  struct Case {
    std::string args;
    int status;
    std::string out, err;
  };
  const Case cases[] = {
      {"--help", 0, "--port N", ""},
      {"--version", 0, "plexo-broker 0.", ""},
      {"--bogus", 2, "", "unknown option --bogus\nusage: plexo-broker"},
      {"--port 70000", 2, "", "bad --port 70000"},
      {"--port", 2, "", "wants a value"},
      {"--host no-such-host.invalid", 2, "", "bad --host no-such-host.invalid"},
      {"--root " + (dir_ / "none"), 1, "", "No such file or directory"},
      {"--root " + (dir_ / "file.txt"), 1, "", "not a folder"},
      {"extra", 2, "", "unexpected extra"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    testkit::Outcome o = testkit::RunProgram(kProgram, c.args, dir_);
    EXPECT_EQ(o.status, c.status);
    EXPECT_NE(o.out.find(c.out), std::string::npos) << o.out;
    EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
  }
}

TEST_F(BrokerCommand, ServesLogsAndStopsOnSigterm) {
  const std::string log = dir_ / "log";
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    freopen(log.c_str(), "w", stderr);
    execl(kProgram.c_str(), kProgram.c_str(), "--port", "0", "--host", "localhost", "--root",
          dir_.path().c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  const std::string listening = "listening on http://127.0.0.1:";
  std::string text;
  // The bounds below only guard against a hang.
  for (int i = 0; i < 1200 && text.find(listening) == std::string::npos; ++i) {
    std::this_thread::sleep_for(50ms);
    text = testkit::ReadFile(log);
  }
  const size_t at = text.find(listening);
  ASSERT_NE(at, std::string::npos) << text;
  const int port = std::atoi(text.c_str() + at + listening.size());
  ASSERT_GT(port, 0);
  // A spare connection that sends nothing, then a request.
  SOCKET spare = ConnectTo("127.0.0.1", port, 2000ms);
  SOCKET s = ConnectTo("127.0.0.1", port, 2000ms);
  SendAll(s, "GET /?cmd=DEFAULT_SCRIPT; HTTP/1.1\r\n\r\n", 2000ms);
  char block[256];
  EXPECT_GT(RecvOnce(s, block, sizeof block, 5000ms), 0);
  RejectConnection(s);
  RejectConnection(spare);
  kill(pid, SIGTERM);
  int status = 0;
  pid_t ended = 0;
  for (int i = 0; i < 3000 && (ended = waitpid(pid, &status, WNOHANG)) == 0; ++i)
    std::this_thread::sleep_for(20ms);
  if (ended == 0) kill(pid, SIGKILL), waitpid(pid, &status, 0);
  ASSERT_EQ(ended, pid) << "the broker did not stop on SIGTERM";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  text = testkit::ReadFile(log);
  // One request line, time-stamped ("2026-12-14T13:24:46.655Z"); the spare connection is
  // not in the log.
  const std::string line = " 127.0.0.1 \"GET /?cmd=DEFAULT_SCRIPT; HTTP/1.1\" 200 ";
  const size_t request = text.find(line);
  ASSERT_NE(request, std::string::npos) << text;
  ASSERT_GE(request, 25u);
  const std::string stamp = text.substr(request - 24, 24);
  EXPECT_EQ(text[request - 25], '\n');
  EXPECT_TRUE(stamp[4] == '-' && stamp[7] == '-' && stamp[10] == 'T' && stamp[13] == ':' &&
              stamp[19] == '.' && stamp[23] == 'Z')
      << stamp;
  EXPECT_EQ(text.find("no request"), std::string::npos) << text;
}

}  // namespace
