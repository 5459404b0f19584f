#include "cli/list_command.h"

#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <string_view>
#include <variant>

#include <CLI/CLI.hpp>

#include "output/catalogue_forms.h"
#include "output/formats.h"
#include "platform/display.h"
#include "values/work_table.h"

namespace resitab {

void setup_list(CLI::App* app, list_options& o) { add_format_option(app, "list", o.format); }

int run_list(const list_options& o) {
    const output_format& format = chosen_format("list", o.format);
    check_output_target(format, "");
    const work_catalogue catalogue = read_cli_catalogue();
    // On a terminal the text form fits its width; in a pipe or a file its
    // lines are whole.
    const int columns = std::string_view(format.name) == "text" ? terminal_columns(STDOUT_FILENO) : 0;
    const catalogue_writer write = std::get<catalogue_writer>(format.writer);
    write_output("", [&](FILE* out) {
        return columns > 0 ? write_catalogue_text_fitted(out, catalogue.entries, static_cast<std::size_t>(columns))
                           : write(out, catalogue.entries);
    });
    return 0;
}

} // namespace resitab
