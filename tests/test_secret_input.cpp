// Reading a password: nothing typed appears on the terminal, the terminal
// is left as it was (also after an interrupt), and pipes work the same.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/secret_input.h"

namespace zol {
namespace {

// The child's part: reads one secret line and reports what it got and
// whether echo is on again, without printing the secret itself.
[[noreturn]] void ReadAndReport(const char* expected) {
  char line[64];
  bool ok = ReadSecretLine("Password: ", line, sizeof line);
  termios t;
  bool echo = tcgetattr(0, &t) == 0 && (t.c_lflag & ECHO) != 0;
  std::printf("[ok=%d match=%d echo=%d]\n", ok ? 1 : 0, std::strcmp(line, expected) == 0 ? 1 : 0, echo ? 1 : 0);
  std::fflush(stdout);
  _exit(0);
}

// A child on a new pseudo-terminal (its controlling terminal, echo on).
// The parent keeps the terminal side open to inspect its state afterwards.
struct PtyChild {
  int master = -1, slave = -1;
  pid_t pid = -1;
  std::string output;

  bool Start(const char* expected) {
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return false;
    termios t;
    tcgetattr(slave, &t);
    t.c_lflag |= ECHO | ICANON | ISIG;
    tcsetattr(slave, TCSANOW, &t);
    // Output the test program still buffers would be written again by the
    // child, into the terminal under test.
    std::fflush(nullptr);
    pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      dup2(slave, 0);
      dup2(slave, 1);
      dup2(slave, 2);
      close(master);
      ReadAndReport(expected);
    }
    return true;
  }
  // Reads the child's output until `text` appears (true) or the child's side
  // is closed (false).
  bool ReadUntil(const char* text) {
    while (output.find(text) == std::string::npos) {
      pollfd p = {master, POLLIN, 0};
      if (poll(&p, 1, 60000) <= 0) return false;
      char buf[256];
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) return false;
      output.append(buf, size_t(n));
    }
    return true;
  }
  void Type(const char* text) { ASSERT_EQ(write(master, text, std::strlen(text)), ssize_t(std::strlen(text))); }
  int Wait() {
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    return status;
  }
  bool EchoOn() {
    termios t;
    return tcgetattr(slave, &t) == 0 && (t.c_lflag & ECHO) != 0;
  }
  ~PtyChild() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      Wait();
    }
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
};

TEST(SecretInput, TypedTextIsNotEchoed) {
  PtyChild child;
  ASSERT_TRUE(child.Start("hunter2-Secret"));
  ASSERT_TRUE(child.ReadUntil("Password: "));
  child.Type("hunter2-Secret\n");
  EXPECT_TRUE(child.ReadUntil("]"));
  int status = child.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(child.output.find("hunter2"), std::string::npos) << child.output;
  EXPECT_NE(child.output.find("[ok=1 match=1 echo=1]"), std::string::npos) << child.output;
  // The line end is written after the hidden answer.
  EXPECT_NE(child.output.find("Password: \r\n["), std::string::npos) << child.output;
  EXPECT_TRUE(child.EchoOn());
}

TEST(SecretInput, InterruptRestoresTheTerminal) {
  PtyChild child;
  ASSERT_TRUE(child.Start(""));
  ASSERT_TRUE(child.ReadUntil("Password: "));
  child.Type("half-typed");
  child.Type("\x03");  // the interrupt character: SIGINT to the child
  int status = child.Wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  // What the child wrote is waiting; the terminal stays open on this side,
  // so the read would wait for more instead of ending.
  fcntl(child.master, F_SETFL, fcntl(child.master, F_GETFL) | O_NONBLOCK);
  char rest[256];
  ssize_t n;
  while ((n = read(child.master, rest, sizeof rest)) > 0) child.output.append(rest, size_t(n));
  EXPECT_EQ(child.output.find("half-typed"), std::string::npos) << child.output;
  EXPECT_TRUE(child.EchoOn());
}

TEST(SecretInput, LinesFromAPipe) {
  struct Case {
    const char* input;
    bool ok;
    const char* line;
  } cases[] = {
      {"secret\n", true, "secret"},
      {"secret\r\nnext\n", true, "secret"},
      {"\n", true, ""},
      {"no line end", true, "no line end"},
      {"", false, ""},
      {"0123456789abcdefXYZ\n", true, "0123456789abcde"},  // cut to the room of 16
  };
  for (const Case& c : cases) {
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    std::fflush(nullptr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(out[1], 2);
      close(in[1]);
      close(out[0]);
      char line[16];
      bool ok = ReadSecretLine("P: ", line, sizeof line);
      std::printf("|%d|%s|", ok ? 1 : 0, line);
      std::fflush(stdout);
      _exit(0);
    }
    close(in[0]);
    close(out[1]);
    ASSERT_EQ(write(in[1], c.input, std::strlen(c.input)), ssize_t(std::strlen(c.input)));
    close(in[1]);
    std::string got;
    char buf[256];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) got.append(buf, size_t(n));
    close(out[0]);
    int status;
    waitpid(pid, &status, 0);
    EXPECT_EQ(got, std::string("P: \n|") + (c.ok ? "1" : "0") + "|" + c.line + "|") << c.input;
  }
}

}  // namespace
}  // namespace zol
#endif
