// The printed table document as a PDF: one PDF page for each page of the
// document (pages end at form feeds), every line in a monospaced font
// (fontconfig's DejaVu Sans Mono) sized so that a page of printset's
// characters per line and lines per page fills the paper inside its
// margins, so columns align and the text can be searched and copied.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "output/formats.h"

namespace resitab {

struct paper_size {
    const char* name;
    double width, height; // points
};

inline constexpr paper_size paper_a4{"A4", 595.276, 841.89};
inline constexpr paper_size paper_letter{"Letter", 612.0, 792.0};

// Smallest font size a document is set in; below it the PDF is refused.
inline constexpr double min_document_font = 5.0;

// Font size (points) that fits chars characters per line and lines lines
// per page on paper inside its margins.
double document_font_size(const paper_size& paper, int chars, int lines);

// Writes text (the document as UTF-8, "\n" between lines, "\f" after each
// page) to out as a PDF of chars x lines pages (out is not flushed or
// closed).  Nothing, or the problem (output/formats): status 2 for a page
// that would need a font under min_document_font ("132 characters by 999
// lines on A4 would need a 0.9 pt font; the smallest is 5 pt ..."), found
// before any byte is written; 1 for "cannot write: reason" (the module's
// message when it is missing).
std::optional<output_problem> write_document_pdf(const std::string& text, int chars, int lines,
                                                 const paper_size& paper, FILE* out);

} // namespace resitab
