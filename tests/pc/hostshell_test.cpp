/*
 * Checks the argument lists built for an interactive shell, from the SHELL entry of an
 * environment, and for a single command, without running either.
 */
#include "pc/host/hostshell.h"

#include <gtest/gtest.h>

namespace {

using Argv = std::vector<std::string>;

TEST(HostShellTest, TheInteractiveShellIsTheUsersWithoutBashsStartUpFiles) {
  // An empty SHELL counts as none, and MYSHELL must not match in its place.
  const struct {
    Argv environment;
    Argv argv;
  } cases[] = {
      {{"HOME=/home/ann"}, {"/bin/sh", "-i"}},
      {{"SHELL="}, {"/bin/sh", "-i"}},
      {{"SHELL=/usr/bin/zsh"}, {"/usr/bin/zsh", "-i"}},
      {{"SHELL=/bin/bash", "TERM=xterm"}, {"/bin/bash", "--norc", "-i"}},
      {{"SHELL=bash"}, {"bash", "--norc", "-i"}},
      {{"MYSHELL=/bin/bash", "SHELL=/bin/dash"}, {"/bin/dash", "-i"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pc::InteractiveShell(c.environment), c.argv) << c.environment.back();
  }
}

TEST(HostShellTest, ACommandRunsThroughSh) {
  EXPECT_EQ(pc::ShellCommand("ls -l > out"), (Argv{"/bin/sh", "-c", "ls -l > out"}));
}

}  // namespace
