// Scenario support: a fresh program state on the headless backend, and
// helpers to run code that may end the program.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/headless.h"

namespace resitab {

// Resets every global record, closes all windows, starts the headless
// backend and fills the attributes with the colour (or monochrome) scheme.
void fresh_program(bool colour = true);

// How a piece of program code ended.
enum class ended { returned, program_exit, out_of_keys };

// Runs f, turning program_ended and keys_exhausted into a result.  On
// program_exit, *exit_code receives the code.
ended run_until_end(const std::function<void()>& f, int* exit_code = nullptr);

// Runs f as run_until_end does, with standard error caught: *err receives
// what f wrote there (the fatal path repeats its message on it).
ended run_catching_stderr(const std::function<void()>& f, std::string* err, int* exit_code = nullptr);

// A directory of its own for the test, removed at the end; the current
// directory is changed into it while the object lives.
struct temp_dir {
    std::string path;
    std::string old_cwd;
    explicit temp_dir(bool enter = true);
    ~temp_dir();
    void write(const std::string& name, const std::string& content) const;
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
};

// The whole content of a file, "" when it cannot be read.
std::string file_bytes(const std::string& path);

// What a shell command writes on its standard output ("" when it cannot
// be started).
std::string command_output(const std::string& command);

// Makes a Unix socket at path, bound and closed, so that a socket file
// stays there.  False when it cannot.
bool make_socket_file(const std::string& path);

// Sets an environment variable for the lifetime of the object.
struct scoped_env {
    std::string name;
    std::string old;
    bool had;
    scoped_env(const char* name, const char* value);
    ~scoped_env();
};

// What tests take from the program's data instead of writing it out, so
// that a catalogue line or a family more needs no test changed: the codes
// of the catalogue the program ships (data/RESITAB.DAT, in its order), a
// family code past the family table's last (a damaged file's), and the
// table's codes as a message names them ("0 to 6", the first to the last).
std::vector<std::string> shipped_codes();
int16_t code_outside_families();
std::string family_codes_named();

} // namespace resitab
