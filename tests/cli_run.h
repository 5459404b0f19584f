// Running the built program as a subprocess from the tests: a bash script
// with $B naming the binary, run in a directory of the test's choosing, with
// standard output and error captured as bytes.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace resitab::cli_test {

struct run_result {
    int status; // exit status; 128 + n for a program ended by signal n
    std::string out, err;
};

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string shell_quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs script with bash in dir (the current directory when empty).
inline run_result run_script(const std::string& script, const std::string& dir = "") {
    char out_name[] = "/tmp/resitab-run-out-XXXXXX", err_name[] = "/tmp/resitab-run-err-XXXXXX",
         script_name[] = "/tmp/resitab-run-sh-XXXXXX";
    close(mkstemp(out_name));
    close(mkstemp(err_name));
    close(mkstemp(script_name));
    std::ofstream(script_name) << "B=" << shell_quote(RESITAB_BINARY) << "\n" << script << "\n";
    std::string cmd = (dir.empty() ? "" : "cd " + shell_quote(dir) + " && ") + "bash " + script_name +
                      " >" + out_name + " 2>" + err_name;
    const int st = std::system(cmd.c_str());
    run_result r{WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st), slurp(out_name), slurp(err_name)};
    std::remove(out_name);
    std::remove(err_name);
    std::remove(script_name);
    return r;
}

// Runs the program with args (shell words) and standard input from input.
inline run_result run_cli(const std::string& args, const std::string& dir = "",
                          const std::string& input = "") {
    char in_name[] = "/tmp/resitab-run-in-XXXXXX";
    close(mkstemp(in_name));
    std::ofstream(in_name, std::ios::binary) << input;
    run_result r = run_script("\"$B\" " + args + " <" + in_name, dir);
    std::remove(in_name);
    return r;
}

// Copies the tracked files of the source tree, as they are in the working
// tree, into the new directory dest (nothing of a build directory or other
// untracked file gets in); the script's result says how it went.
inline run_result export_tracked_files(const std::string& dest) {
    return run_script("set -e; mkdir " + shell_quote(dest) + "; git -C " + shell_quote(RESITAB_SOURCE_DIR) +
                      " ls-files -z | (cd " + shell_quote(RESITAB_SOURCE_DIR) +
                      " && tar --null -T - -cf -) | tar -xf - -C " + shell_quote(dest));
}

inline int count_lines(const std::string& s) {
    int n = 0;
    for (char c : s) n += c == '\n';
    return n;
}

} // namespace resitab::cli_test
