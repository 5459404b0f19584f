// The catalogue's forms, as `list` writes them (their rows are in
// output/formats): an aligned text table for people, CSV and JSON for
// programs.  Each entry is shown with the element its code's letter names,
// the coefficient set or function pair its TCR binds, and, for a platinum
// Callendar-Van Dusen curve, Callendar's alpha, delta and beta.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <vector>

#include "output/formats.h"
#include "state/table_types.h"

namespace resitab {

// The version of the JSON layout (format "resitab-catalogue"), raised when
// a member changes meaning or goes.
constexpr int catalogue_json_version = 1;

// The text form, whole lines: what goes to a pipe or a file.
std::optional<output_problem> write_catalogue_text(FILE* out, const std::vector<catalogue_entry>& entries);

// The text form for a terminal of width columns: the columns of least use
// dropped (delta and beta first, then the curve, then the range in degF)
// until the description has 20 columns, then every line cut to the width
// with "…" as its last column; control characters shown as \xNN.
std::optional<output_problem> write_catalogue_text_fitted(FILE* out, const std::vector<catalogue_entry>& entries,
                                                          std::size_t width);
std::optional<output_problem> write_catalogue_csv(FILE* out, const std::vector<catalogue_entry>& entries);
std::optional<output_problem> write_catalogue_json(FILE* out, const std::vector<catalogue_entry>& entries);

} // namespace resitab
