/*
 * Reads the tail of a command line one redirection at a time, files each name under its handle and
 * shortens the parameters only once the whole tail has parsed.
 */
#include "shell/redirections.h"

#include "shell/findprogram.h"

namespace shell {

namespace {
constexpr int kStdIn = 0, kStdOut = 1, kStdErr = 2;

size_t SkipBlanks(const rtl::PString& text, size_t at) {
  while (at < text.Length() && (text[at] == ' ' || text[at] == '\t')) ++at;
  return at;
}
}  // namespace

// parameters[first] must be '<' or '>', since anything but '<' is read as output. On false the
// parameters are unchanged, but out may already hold names.
bool ParseRedirections(rtl::PString& parameters, size_t first, Redirections& out) {
  out = Redirections();
  size_t at = first;
  while (true) {
    int handle = kStdIn;
    bool append = false;
    if (parameters[at] != '<') {
      handle = kStdOut;
      if (at + 1 < parameters.Length() && parameters[at + 1] == '&') {
        handle = kStdErr;
        ++at;
      }
      if (at + 1 < parameters.Length() && parameters[at + 1] == '>') {
        append = true;
        ++at;
      }
    }
    at = SkipBlanks(parameters, at + 1);
    size_t end = FindDelimiter(parameters, at);
    if (end == rtl::PString::npos) end = parameters.Length();
    if (end == at || !out.names[handle].Empty()) return false;
    // ">>log" gives names[1] = ">log"; the '>' in front is what tells appending from overwriting.
    out.names[handle] =
        (append ? rtl::PString(">") : rtl::PString()) + parameters.Copy(at, end - at);
    at = SkipBlanks(parameters, end);
    if (at < parameters.Length() && (parameters[at] == '<' || parameters[at] == '>')) continue;
    parameters.SetLength(first);
    return true;
  }
}

}  // namespace shell
