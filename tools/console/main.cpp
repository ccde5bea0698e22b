// console: attaches the sysop's terminal to a node's console socket
// (DOORPC_CONSOLE=socket:PATH).
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "attach.h"

namespace {

// Exit codes beside 0: 2 for a wrong command line, 1 when attaching fails or there is no terminal,
// 3 when the node refuses.
constexpr int kUsage = 2, kCannot = 1, kRefused = 3;

const char kUsageText[] =
    "usage: console [--watch] PATH\n"
    "Attaches this terminal to the node's console socket at PATH; Ctrl-] detaches.\n"
    "Manual: scrawler-console(1)\n";

int Usage() {
  std::fputs(kUsageText, stderr);
  return kUsage;
}

}  // namespace

int main(int argc, char** argv) {
  console::Attachment attachment;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // The option may stand before or after the path. A second path or an unknown option ends in
    // the usage text, so "--watch a b" exits with 2.
    if (arg == "--watch") {
      attachment.watch = true;
    } else if (arg == "-h" || arg == "--help") {
      std::fputs(kUsageText, stdout);
      return 0;
    } else if (!arg.starts_with("-") && attachment.path.empty()) {
      attachment.path = arg;
    } else {
      return Usage();
    }
  }
  if (attachment.path.empty()) return Usage();
  // Keys are read from descriptor 0 and the screen is drawn on 1, so neither may be a pipe or a
  // file.
  if (!::isatty(0) || !::isatty(1)) {
    std::fprintf(stderr, "console: standard input and output must be a terminal\n");
    return kCannot;
  }
  // Detaching and the node's own end both count as success.
  switch (console::Attach(attachment)) {
    case console::Ended::Detached:
    case console::Ended::NodeEnded:
      return 0;
    case console::Ended::Refused:
      return kRefused;
    case console::Ended::Failed:
      break;
  }
  return kCannot;
}
