/*
 * Gives tests a known starting state and captures what code under test does, through its way of
 * ending, its standard error, a command's output or a file's bytes. The run helpers turn the two
 * exceptions that end a program into plain results, and the stderr variant wraps the basic one.
 * The directory and environment objects change process-wide state in their constructors and put it
 * back in their destructors, so nested ones must end in reverse order.
 */
#include "harness.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "calc/calc.h"
#include "calc/family.h"
#include "help/rthelp.h"
#include "ui/print.h"
#include "platform/files.h"
#include "state/globals.h"
#include "app/resitab.h"
#include "tool/box.h"
#include "tool/color.h"

namespace resitab {

void fresh_program(bool colour) {
    reset_program_state();
    headless_start(colour);
    set_scheme(colour ? 9 : -2);
}

ended run_until_end(const std::function<void()>& f, int* exit_code) {
    try {
        f();
    } catch (const program_ended& e) {
        // The code is stored on this path only; after the other two endings *exit_code keeps
        // whatever the caller put there.
        if (exit_code) *exit_code = e.code;
        return ended::program_exit;
    } catch (const keys_exhausted&) {
        return ended::out_of_keys;
    }
    return ended::returned;
}

ended run_catching_stderr(const std::function<void()>& f, std::string* err, int* exit_code) {
    // Flushed before the switch so that text already buffered goes to the real stderr and not into
    // the capture.
    std::fflush(stderr);
    FILE* caught = std::tmpfile();
    const int saved = dup(2);
    dup2(fileno(caught), 2);
    const ended how = run_until_end(f, exit_code);
    // Flushed again while descriptor 2 still points at the temporary file, or the last output of f
    // would miss it.
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    err->clear();
    // Descriptor 2 shared this file's offset, which now stands after the written text, so reading
    // must start over.
    std::rewind(caught);
    for (int c; (c = std::fgetc(caught)) != EOF;) err->push_back(static_cast<char>(c));
    std::fclose(caught);
    return how;
}

bool make_socket_file(const std::string& path) {
    sockaddr_un addr{};
    // A path as long as the field is refused too, because the zeroed address needs one byte left
    // for the terminator.
    if (path.size() >= sizeof addr.sun_path) return false;
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    if (s < 0) return false;
    addr.sun_family = AF_UNIX;
    path.copy(addr.sun_path, path.size());
    const bool made = bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(s);
    return made;
}

std::string command_output(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

temp_dir::temp_dir(bool enter) {
    char tmpl[] = "/tmp/resitab-test-XXXXXX";
    path = mkdtemp(tmpl);
    if (enter) {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd)) old_cwd = cwd;
        if (chdir(path.c_str()) != 0) std::abort();
    }
}

temp_dir::~temp_dir() {
    // old_cwd is empty when the directory was not entered; otherwise the process leaves it before
    // it is removed.
    if (!old_cwd.empty() && chdir(old_cwd.c_str()) != 0) std::abort();
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

void temp_dir::write(const std::string& name, const std::string& content) const {
    std::filesystem::create_directories(std::filesystem::path(path + "/" + name).parent_path());
    std::ofstream(path + "/" + name, std::ios::binary) << content;
}

scoped_env::scoped_env(const char* n, const char* value) : name(n) {
    const char* o = std::getenv(n);
    had = o != nullptr;
    // Copied before the variable changes, since getenv's pointer may not survive setenv; had tells
    // an unset variable from an empty one.
    if (had) old = o;
    if (value)
        setenv(n, value, 1);
    else
        unsetenv(n);
}

scoped_env::~scoped_env() {
    if (had)
        setenv(name.c_str(), old.c_str(), 1);
    else
        unsetenv(name.c_str());
}

} // namespace resitab

namespace resitab {

std::vector<std::string> shipped_codes() {
    std::istringstream in(file_bytes(std::string(RESITAB_SOURCE_DIR) + "/data/RESITAB.DAT"));
    std::vector<std::string> codes;
    for (std::string line; std::getline(in, line);) {
        std::string code = line.substr(0, line.find(','));
        // A line starting "PEK ," yields "PEK"; blank lines yield nothing and are dropped.
        code.erase(std::remove_if(code.begin(), code.end(), [](unsigned char c) { return std::isspace(c); }), code.end());
        if (!code.empty()) codes.push_back(code);
    }
    return codes;
}

int16_t code_outside_families() {
    int16_t last = 0;
    for (const family_row& f : family_table()) last = std::max(last, f.code);
    // With family codes 0 to 6 the result is 7.
    return static_cast<int16_t>(last + 1);
}

std::string family_codes_named() {
    return std::to_string(family_table().front().code) + " to " + std::to_string(family_table().back().code);
}

} // namespace resitab

namespace {

// Every test and every program it starts sees one terminal type and no
// Python byte code written beside the scripts in tests/, whatever the
// environment the run began in (a CI runner may set no TERM; a package
// build must leave the source tree as it found it). A test that wants
// another TERM, or none, says so in its own command.
[[maybe_unused]] const bool test_environment_set = [] {
    setenv("TERM", "xterm", 1);
    setenv("PYTHONDONTWRITEBYTECODE", "1", 1);
    return true;
}();

} // namespace
