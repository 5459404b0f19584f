#include "cli/list_command.h"

#include <cstdio>
#include <variant>

#include <CLI/CLI.hpp>

#include "output/formats.h"
#include "values/work_table.h"

namespace resitab {

void setup_list(CLI::App* app, list_options& o) { add_format_option(app, "list", o.format); }

int run_list(const list_options& o) {
    const output_format& format = chosen_format("list", o.format);
    check_output_target(format, "");
    const work_catalogue catalogue = read_cli_catalogue();
    const catalogue_writer write = std::get<catalogue_writer>(format.writer);
    write_output("", [&](FILE* out) { return write(out, catalogue.entries); });
    return 0;
}

} // namespace resitab
