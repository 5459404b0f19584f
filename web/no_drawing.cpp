// The page's engine is linked without the writers that draw with the cairo
// module (output/plot.cpp, pdf_document.cpp, canvas_file.cpp): the page
// draws its plot in its own script and offers no PDF, and a module cannot
// be loaded in a browser.  These stand in for those writers in the rows of
// the registry of formats (output/formats), which the page never calls;
// the program itself has the real ones.
#ifdef __EMSCRIPTEN__

#include "output/plot.h"
#include "output/table_forms.h"

namespace resitab {

namespace {

const char* const not_here = "is not drawn in the web page";

} // namespace

std::optional<output_problem> write_pdf_table(FILE*, const table_output&) {
    return output_problem{1, std::string("a PDF ") + not_here};
}

std::string write_png_plot(const plot_figure&, const std::string& path, int, int) { return path + ": " + not_here; }
std::string write_svg_plot(const plot_figure&, const std::string& path, int, int) { return path + ": " + not_here; }
std::string write_pdf_plot(const plot_figure&, const std::string& path, int, int) { return path + ": " + not_here; }

} // namespace resitab

#endif
