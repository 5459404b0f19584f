// Running an installed program in a minimal root: the tree holding it, plus
// the shared libraries it links (as ldd names them), and nothing else; no
// /proc, no /dev, no shell.  As root through chroot, otherwise in a user
// namespace (unshare -r).
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "cli_run.h"

namespace resitab::cli_test {

// Copies the libraries that exe (a path inside root) needs into root, at
// their own paths.  Returns the failure's text, "" on success.
inline std::string copy_libraries_into(const std::string& root, const std::string& exe) {
    auto copy = run_script("set -e; libs=$(ldd " + shell_quote(root + exe) +
                           " | grep -o '/[^ ]*'); [ -n \"$libs\" ]; for l in $libs; do cp -L --parents \"$l\" " +
                           shell_quote(root) + "; done");
    return copy.status == 0 ? "" : "copying the libraries failed: " + copy.err;
}

// The command that runs a program (and its arguments, shell words) in root.
inline std::string in_root(const std::string& root, const std::string& command) {
    return std::string(geteuid() == 0 ? "chroot " : "unshare -r chroot ") + shell_quote(root) + " " + command;
}

// Whether this machine can run a program in root at all; why not in why.
inline bool can_chroot(const std::string& root, const std::string& exe, std::string& why) {
    auto probe = run_script(in_root(root, exe + " --version"));
    if (probe.status == 0) return true;
    why = "cannot run " + exe + " in a chroot (" + probe.err +
          "); set RESITAB_SKIP_CHROOT=1 to skip on a machine that allows no chroot";
    return false;
}

inline bool skip_chroot() {
    const char* skip = std::getenv("RESITAB_SKIP_CHROOT");
    return skip && *skip && std::string(skip) != "0";
}

} // namespace resitab::cli_test
