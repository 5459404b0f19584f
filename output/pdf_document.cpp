#include "output/pdf_document.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <string_view>
#include <vector>

#include "output/canvas_file.h"
#include "output/document.h"
#include "output/table_forms.h"
#include "platform/textstream.h"

namespace resitab {

namespace {

constexpr const char* mono_face = "DejaVu Sans Mono";
constexpr double margin = 36.0;       // half an inch on every side
constexpr double line_spacing = 1.17; // the face's ascent plus descent, in ems

// Advance of one character at size 1, measured in the face that is drawn.
// Without the cairo module (which writing the PDF then reports) a
// monospaced face's usual 0.6 em.
double advance_per_point() {
    std::string missing;
    const resitab_canvas_api* cv = canvas_module(missing);
    resitab_canvas* cr = cv ? cv->open(resitab_canvas_measure, 1, 1, nullptr, nullptr) : nullptr;
    if (!cr) return 0.6;
    cv->select_font(cr, mono_face, 0, 0);
    cv->set_font_size(cr, 100);
    resitab_text_extents te;
    cv->text_extents(cr, "0", &te);
    char why[64];
    cv->close(cr, why, sizeof why);
    return te.x_advance > 0 ? te.x_advance / 100 : 0.6;
}

std::vector<std::string_view> split(std::string_view text, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == sep) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    return parts;
}

} // namespace

double document_font_size(const paper_size& paper, int chars, int lines) {
    const double by_width = (paper.width - 2 * margin) / (std::max(chars, 1) * advance_per_point());
    const double by_height = (paper.height - 2 * margin) / (std::max(lines, 1) * line_spacing);
    return std::min(by_width, by_height);
}

std::optional<output_problem> write_document_pdf(const std::string& text, int chars, int lines,
                                                 const paper_size& paper, FILE* out) {
    std::vector<std::string_view> pages = split(text, '\f');
    // The last page ends in a form feed: nothing follows it but perhaps a
    // line end.
    while (pages.size() > 1 && pages.back().find_first_not_of("\r\n") == std::string_view::npos) pages.pop_back();
    // A longer line or page than the settings say still fits the paper.
    for (std::string_view page : pages) {
        int rows = 0;
        for (std::string_view row : split(page, '\n')) {
            ++rows;
            int n = 0;
            for (char c : row) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 && c != '\r';
            chars = std::max(chars, n);
        }
        lines = std::max(lines, rows - 1);
    }
    const double size = document_font_size(paper, chars, lines);
    if (size < min_document_font) {
        char buf[200];
        std::snprintf(buf, sizeof buf,
                      "%d characters by %d lines on %s would need a %.1f pt font; the smallest is %g pt "
                      "(use fewer characters per line or lines per page)",
                      chars, lines, paper.name, size, min_document_font);
        return output_problem{2, buf};
    }
    const std::string why = write_canvas(out, resitab_canvas_pdf, paper.width, paper.height,
                             [&](const resitab_canvas_api* cv, resitab_canvas* cr) {
        cv->select_font(cr, mono_face, 0, 0);
        cv->set_font_size(cr, size);
        resitab_font_extents fe;
        cv->font_extents(cr, &fe);
        const double step = size * line_spacing;
        for (std::string_view page : pages) {
            // A page starts on a fresh line after the form feed's line end.
            if (!page.empty() && page.front() == '\n') page.remove_prefix(1);
            std::vector<std::string_view> rows = split(page, '\n');
            if (!rows.empty() && rows.back().empty()) rows.pop_back();
            double y = margin + fe.ascent;
            for (std::string_view row : rows) {
                while (!row.empty() && row.back() == '\r') row.remove_suffix(1);
                if (!row.empty()) {
                    const std::string line(row);
                    cv->move_to(cr, margin, y);
                    cv->show_text(cr, line.c_str());
                }
                y += step;
            }
            cv->show_page(cr);
        }
    });
    if (!why.empty()) return output_problem{1, "cannot write: " + why};
    return std::nullopt;
}

// The table's PDF form (output/table_forms), here beside what sets it so
// that a build without the drawing (the web page's) leaves both out.
std::optional<output_problem> write_pdf_table(FILE* out, const table_output& t) {
    // The printed document's UTF-8 text, captured whole, then set.
    std::string text;
    auto append = [](void* context, const char* data, size_t size) -> ssize_t {
        static_cast<std::string*>(context)->append(data, size);
        return static_cast<ssize_t>(size);
    };
    FILE* doc = open_text_stream(byte_sink{append, nullptr, &text}, text_utf8);
    if (!doc) return output_problem{1, std::string("cannot open an output stream: ") + std::strerror(errno)};
    table_settings settings = t.settings;
    const print_end end = print_to_output(doc, nullptr, settings, t.entry, t.table_curve, t.printer);
    if (std::fclose(doc) != 0 || end != print_end::completed)
        return output_problem{1, "the document could not be made"};
    return write_document_pdf(text, t.printer.chars, t.printer.lines, t.paper, out);
}

} // namespace resitab
