// Pictures and PDF documents: `resitab plot` run as a subprocess, its PNG
// decoded with libpng and its pixels compared with where the curves' values
// map, its SVG parsed as XML (Python's ElementTree) for the curves' stroked
// paths, its PDF read back with poppler's pdfinfo and pdftotext; the fit's
// residual picture; `table --format pdf` page by page; and the refusals,
// none of which leaves a file behind.
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "calc/fit.h"
#include "cli_run.h"
#include "harness.h"
#include "output/fit_plot.h"
#include "output/plot.h"

namespace resitab {

using cli_test::run_cli;
using cli_test::run_script;
using cli_test::slurp;

namespace {

struct work_dir {
    temp_dir dir{false};
    work_dir() { dir.write("RESITAB.DAT", slurp(RESITAB_SOURCE_DIR "/data/RESITAB.DAT")); }
    std::string file(const std::string& name) const { return dir.path + "/" + name; }
    // The names in the directory besides the catalogue.
    std::set<std::string> others() const {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path))
            if (e.path().filename() != "RESITAB.DAT") names.insert(e.path().filename().string());
        return names;
    }
};

struct rgb_image {
    int width = 0, height = 0;
    std::vector<png_byte> px; // RGB rows
    std::array<int, 3> at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
        return {px[i], px[i + 1], px[i + 2]};
    }
    // A pixel within radius of (x, y) of colour c (each channel within 12).
    bool has_colour_near(double x, double y, std::array<uint8_t, 3> c, int radius = 3) const {
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx) {
                const int px_x = static_cast<int>(std::lround(x)) + dx, px_y = static_cast<int>(std::lround(y)) + dy;
                if (px_x < 0 || px_y < 0 || px_x >= width || px_y >= height) continue;
                const auto p = at(px_x, px_y);
                if (std::abs(p[0] - c[0]) <= 12 && std::abs(p[1] - c[1]) <= 12 && std::abs(p[2] - c[2]) <= 12) return true;
            }
        return false;
    }
    // Pixels darker than mid grey in the rectangle.
    int dark_pixels(double x0, double y0, double x1, double y1) const {
        int n = 0;
        for (int y = std::max(0, static_cast<int>(y0)); y < std::min(height, static_cast<int>(y1)); ++y)
            for (int x = std::max(0, static_cast<int>(x0)); x < std::min(width, static_cast<int>(x1)); ++x) {
                const auto p = at(x, y);
                n += p[0] + p[1] + p[2] < 3 * 100;
            }
        return n;
    }
};

rgb_image read_png(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    rgb_image out;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        ADD_FAILURE() << path << ": " << image.message;
        return out;
    }
    image.format = PNG_FORMAT_RGB;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.px.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.px.data(), 0, nullptr)) ADD_FAILURE() << path << ": " << image.message;
    return out;
}

// What the program itself gives for a value (convert), as a number.
double converted(const work_dir& w, const std::string& code, const std::string& value) {
    const auto r = run_cli("convert " + code + " " + value, w.dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    return std::strtod(r.out.c_str(), nullptr);
}

std::string collapse_blanks(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == ' ' && !out.empty() && out.back() == ' ') continue;
        out += c;
    }
    return out;
}

std::vector<std::string> collapsed_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line, '\n')) {
        line.erase(std::remove(line.begin(), line.end(), '\f'), line.end());
        line = collapse_blanks(line);
        while (!line.empty() && line.front() == ' ') line.erase(0, 1);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

int pdf_pages(const std::string& path) {
    const auto r = run_script("pdfinfo " + cli_test::shell_quote(path) + " | sed -n 's/^Pages: *//p'");
    EXPECT_EQ(r.status, 0) << r.err;
    return std::atoi(r.out.c_str());
}

std::string pdf_text(const std::string& path) {
    const auto r = run_script("pdftotext -layout " + cli_test::shell_quote(path) + " -");
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

// A command that must fail: its exit status and a part of its one-line
// message.
struct refusal {
    const char* args;
    int status;
    const char* message;
};

// Runs each refused command in w; afterwards the directory holds exactly
// left (besides the catalogue) and keep still holds content.
void expect_refusals(const work_dir& w, std::initializer_list<refusal> cases, const std::set<std::string>& left,
                     const std::string& keep = "", const std::string& content = "") {
    for (const refusal& c : cases) {
        auto r = run_cli(c.args, w.dir.path);
        EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << ": " << r.err;
        EXPECT_EQ(w.others(), left) << c.args;
        if (!keep.empty()) {
            EXPECT_EQ(slurp(w.file(keep)), content) << c.args;
        }
    }
}

} // namespace

TEST(PlotPicture, PngCurvesLieWhereTheirValuesMapWithAxesAndLegend) {
    work_dir w;
    auto r = run_cli("plot P1 n1 -o curves.png", w.dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    const rgb_image img = read_png(w.file("curves.png"));
    ASSERT_EQ(img.width, 1200);
    ASSERT_EQ(img.height, 800);

    // The layout of a figure with the same extremes and legend rows.
    plot_figure extremes;
    extremes.series.push_back({"", {-200, 850}, {converted(w, "P1", "-200C"), converted(w, "P1", "850C")}});
    extremes.series.push_back({"", {-60}, {converted(w, "N1", "-60C")}});
    const plot_layout l = layout_plot(extremes, 1200, 800);
    EXPECT_LE(l.x_min, -200);
    EXPECT_GE(l.x_max, 850);
    auto px = [&](double x) { return l.left + (x - l.x_min) / (l.x_max - l.x_min) * (l.right - l.left); };
    auto py = [&](double y) { return l.bottom - (y - l.y_min) / (l.y_max - l.y_min) * (l.bottom - l.top); };

    const struct {
        const char* code;
        std::size_t series;
        std::vector<double> temps;
    } curves[] = {{"P1", 0, {-150, 300, 700}}, {"N1", 1, {-50, 60, 170}}}; // away from 0 degC, where both are 100 ohm
    for (const auto& c : curves)
        for (double t : c.temps) {
            const double ohm = converted(w, c.code, std::to_string(t) + "C");
            EXPECT_TRUE(img.has_colour_near(px(t), py(ohm), series_colour(c.series)))
                << c.code << " at " << t << " degC, " << ohm << " ohm";
        }
    // Not drawn where there is no curve: the top left of the plot area.
    EXPECT_FALSE(img.has_colour_near(px(-150), py(350), series_colour(0), 10));

    // The frame, tick labels left of it and under it, and the legend: a
    // swatch in each curve's colour, then its text.
    EXPECT_GT(img.dark_pixels(l.left - 1, l.top, l.left + 2, l.bottom), (l.bottom - l.top) * 0.9);
    EXPECT_GT(img.dark_pixels(l.right - 1, l.top, l.right + 2, l.bottom), (l.bottom - l.top) * 0.9);
    EXPECT_GT(img.dark_pixels(0, l.top, l.left - 8, l.bottom), 200);
    EXPECT_GT(img.dark_pixels(l.left, l.bottom + 8, l.right, l.bottom + 30), 200);
    for (std::size_t i = 0; i < 2; ++i) {
        const double row = l.legend_top + 22.0 * static_cast<double>(i);
        EXPECT_TRUE(img.has_colour_near(l.left + 18, row, series_colour(i), 1)) << "legend row " << i;
        EXPECT_GT(img.dark_pixels(l.left + 40, row - 8, l.left + 400, row + 8), 100) << "legend row " << i;
    }
}

TEST(PlotPicture, PngSizeIsTheOneAsked) {
    work_dir w;
    auto r = run_cli("plot P1 --output small.PNG --size 640x480", w.dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    const rgb_image img = read_png(w.file("small.PNG"));
    EXPECT_EQ(img.width, 640);
    EXPECT_EQ(img.height, 480);
}

TEST(PlotPicture, SvgHoldsAStrokedPathInEachCurvesColour) {
    work_dir w;
    auto r = run_cli("plot P1 C2 F1 --output curves.svg", w.dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    // Every stroked path's colour as 8-bit "r g b", one a line.
    const std::string script = R"PY(
import re, sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
assert root.tag.endswith('svg'), root.tag
for e in root.iter():
    if not e.tag.endswith('path'):
        continue
    style = dict(kv.split(':', 1) for kv in e.get('style', '').split(';') if ':' in kv)
    stroke = e.get('stroke') or style.get('stroke')
    if not stroke or stroke == 'none':
        continue
    m = re.match(r'rgb\(([\d.]+)%,([\d.]+)%,([\d.]+)%\)', stroke)
    if m:
        print(*(round(float(v) * 2.55) for v in m.groups()))
    elif stroke.startswith('#') and len(stroke) == 7:
        print(*(int(stroke[i:i + 2], 16) for i in (1, 3, 5)))
)PY";
    std::ofstream(w.file("strokes.py")) << script;
    auto s = run_script("python3 strokes.py curves.svg", w.dir.path);
    ASSERT_EQ(s.status, 0) << s.err;
    std::set<std::string> strokes;
    std::istringstream in(s.out);
    for (std::string line; std::getline(in, line);) strokes.insert(line);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto c = series_colour(i);
        const std::string want = std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]);
        EXPECT_TRUE(strokes.count(want)) << "no stroked path in " << want << "; strokes:\n" << s.out;
    }
}

TEST(PlotPicture, PdfIsOneVectorPageWithItsLabelsAsText) {
    work_dir w;
    auto r = run_cli("plot P1 --deviation-from p2 --tolerance b --unit F --output dev.pdf", w.dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(pdf_pages(w.file("dev.pdf")), 1);
    const std::string text = pdf_text(w.file("dev.pdf"));
    for (const char* want : {"Deviation from P2 at the same temperature", "Temperature (°F)", "Deviation from P2 (mΩ)",
                             "Tolerance class B (wire-wound)", "P1 Platinum Pt100"})
        EXPECT_NE(collapse_blanks(text).find(want), std::string::npos) << want << " in:\n" << text;
    auto rt = run_cli("plot P91 --deviation-from P1 --orientation r-t --output rt.pdf", w.dir.path);
    ASSERT_EQ(rt.status, 0) << rt.err;
    const std::string rt_text = pdf_text(w.file("rt.pdf"));
    for (const char* want : {"Resistance (Ω)", "Deviation from P1 (mK)"})
        EXPECT_NE(rt_text.find(want), std::string::npos) << want << " in:\n" << rt_text;
}

TEST(PlotPicture, DeviationAndToleranceBandLieWhereTheyMap) {
    // P1 against itself: the deviation is zero everywhere, so the curve runs
    // along the zero line, inside the band of class A, whose half-width at
    // 400 degC is 0.15 + 0.002 * 400 degC through the slope.
    work_dir w;
    auto r = run_cli("plot P1 --deviation-from P1 --tolerance A --from -100 --to 450 --output self.png", w.dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    const rgb_image img = read_png(w.file("self.png"));
    const double slope = (converted(w, "P1", "400.001C") - converted(w, "P1", "399.999C")) / 0.002;
    const double band_400 = (0.15 + 0.002 * 400) * slope * 1000; // mohm
    const double band_m100 = (0.15 + 0.002 * 100) * (converted(w, "P1", "-99.999C") - converted(w, "P1", "-100.001C")) / 0.002 * 1000;
    plot_figure extremes;
    extremes.bands.push_back({"", {-100, 450}, {-band_400 * 1.02, -band_m100}, {band_400 * 1.02, band_m100}});
    extremes.series.push_back({"", {-100}, {0}});
    const plot_layout l = layout_plot(extremes, 1200, 800);
    auto px = [&](double x) { return l.left + (x - l.x_min) / (l.x_max - l.x_min) * (l.right - l.left); };
    auto py = [&](double y) { return l.bottom - (y - l.y_min) / (l.y_max - l.y_min) * (l.bottom - l.top); };
    for (double t : {-50.0, 100.0, 400.0}) EXPECT_TRUE(img.has_colour_near(px(t), py(0), series_colour(0))) << t;
    // The band's edges at 400 degC, in its colour.
    EXPECT_TRUE(img.has_colour_near(px(400), py(band_400), band_colour(0), 2));
    EXPECT_TRUE(img.has_colour_near(px(400), py(-band_400), band_colour(0), 2));
}

TEST(PlotPicture, FitResidualsAndTheirUncertaintyBand) {
    // Points of a Pt100 with noise of 5 mohm: the residuals are drawn as dots
    // where they map, and the fit's expanded uncertainty as a band.
    points_file pts;
    std::mt19937 gen(17);
    std::normal_distribution<double> noise(0.0, 0.005);
    for (int i = 0; i <= 20; ++i) {
        const double t = -50 + 20.0 * i;
        const double r = 100 * (1 + 3.9083e-3 * t - 5.775e-7 * t * t);
        pts.points.push_back({t, r + noise(gen), 0, 0, i + 1});
    }
    const fit_report rep = fit_cvd(pts);
    ASSERT_TRUE(rep.error.empty()) << rep.error;
    ASSERT_TRUE(rep.uncertainty_known);
    const plot_figure fig = fit_figure(rep, "pt100.txt");
    ASSERT_EQ(fig.bands.size(), 1u);
    ASSERT_EQ(fig.series.size(), 1u);
    EXPECT_TRUE(fig.series[0].markers);

    temp_dir dir(false);
    const std::string path = dir.path + "/fit.png";
    ASSERT_EQ(write_plot(fig, path), "");
    const rgb_image img = read_png(path);
    const plot_layout l = layout_plot(fig, 1200, 800);
    auto px = [&](double x) { return l.left + (x - l.x_min) / (l.x_max - l.x_min) * (l.right - l.left); };
    auto py = [&](double y) { return l.bottom - (y - l.y_min) / (l.y_max - l.y_min) * (l.bottom - l.top); };
    for (const fit_residual& f : rep.residuals)
        EXPECT_TRUE(img.has_colour_near(px(f.t_c), py(f.mk), series_colour(0), 2)) << f.t_c << " degC, " << f.mk << " mK";
    // The band is widest at the range's ends, and it is there in its colour.
    const std::size_t last = fig.bands[0].x.size() - 1;
    EXPECT_GT(fig.bands[0].hi[last], 0);
    EXPECT_TRUE(img.has_colour_near(px(fig.bands[0].x[last]) - 2, py(fig.bands[0].hi[last]), band_colour(0), 3));

    // Without a covariance (as many points as unknowns) there is no band.
    points_file three;
    three.points = {pts.points[3], pts.points[10], pts.points[20]}; // all above 0 degC: R0, A, B
    const fit_report exact = fit_cvd(three);
    ASSERT_TRUE(exact.error.empty()) << exact.error;
    EXPECT_TRUE(fit_figure(exact, "three").bands.empty());
}

TEST(PlotPicture, FitPlotFromTheCommandLine) {
    work_dir w;
    std::string points = "t_degC R_ohm\n";
    for (int t = 0; t <= 400; t += 50) {
        char line[64];
        std::snprintf(line, sizeof line, "%d %.4f\n", t, 100 * (1 + 3.9083e-3 * t - 5.775e-7 * t * t) + (t % 100 ? 0.004 : -0.004));
        points += line;
    }
    w.dir.write("pts.txt", points);
    auto r = run_cli("fit pts.txt --plot fit.svg", w.dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Residuals"), std::string::npos);
    auto xml = run_script("python3 -c 'import sys, xml.etree.ElementTree as E; E.parse(sys.argv[1])' fit.svg", w.dir.path);
    EXPECT_EQ(xml.status, 0) << xml.err;

    expect_refusals(w,
                    {
                        {"fit pts.txt --plot fit.bmp", 2, "--plot fit.bmp: unknown picture type"},
                        {"fit pts.txt --plot no/dir/fit.png", 1, "no/dir/fit.png: cannot write:"},
                        {"fit missing.txt --plot fit.png", 2, "missing.txt"},
                    },
                    {"pts.txt", "fit.svg"});
}

TEST(PlotPicture, RefusalsLeaveNoFile) {
    work_dir w;
    w.dir.write("keep.png", "old picture");
    expect_refusals(w, {
        {"plot P1 --output curves.gif", 2, "curves.gif: unknown picture type (use .png, .svg or .pdf)"},
        {"plot P1 --output curves", 2, "unknown picture type"},
        {"plot P1 --from 900 --to 1000 --output keep.png", 1, "P1: no value within 900..1000 degC"},
        {"plot P1 N1 --from 200 --to 300 --output keep.png", 1, "N1: no value within 200..300 degC"},
        {"plot P1 --from 10 --to 5 --output keep.png", 2, "--from 10 must lie below --to 5"},
        {"plot P1 --from ten --output keep.png", 2, "--from: 'ten' is not a number"},
        {"plot P1 --deviation-from Q9 --output keep.png", 2, "Q9: no such table"},
        {"plot P1 --tolerance B --output keep.png", 2, "give --deviation-from"},
        {"plot P1 --deviation-from P1 --tolerance D --output keep.png", 2, "D: no such class"},
        {"plot N1 --deviation-from C1 --tolerance B --output keep.png", 2, "alpha 0.00385 only"},
        {"plot P1 --deviation-from P1 --tolerance AA --film --from 200 --to 300 --output keep.png", 1,
         "no band over the range asked"},
        {"plot P1 --size 50x50 --output keep.png", 2, "--size 50x50"},
        {"plot Q9 --output keep.png", 2, "Q9: no such table"},
        {"plot P1 --output no/such/dir/x.png", 1, "no/such/dir/x.png: cannot write:"},
        {"plot P1", 2, "--output is missing: the picture"},
    }, {"keep.png"}, "keep.png", "old picture");
    // A directory that cannot be written: no file, not even a temporary one.
    std::filesystem::create_directory(w.file("locked"));
    std::filesystem::permissions(w.file("locked"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    if (access(w.file("locked").c_str(), W_OK) != 0) {
        auto r = run_cli("plot P1 --output locked/x.svg", w.dir.path);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("locked/x.svg: cannot write: Permission denied"), std::string::npos) << r.err;
        EXPECT_TRUE(std::filesystem::is_empty(w.file("locked")));
    }
    std::filesystem::permissions(w.file("locked"), std::filesystem::perms::owner_all);
}

TEST(DocumentPdf, OnePdfPagePerPrintedPageWithTheSameText) {
    work_dir w;
    const auto printed = run_cli("table P1 -f printer", w.dir.path);
    ASSERT_EQ(printed.status, 0) << printed.err;
    const long form_feeds = std::count(printed.out.begin(), printed.out.end(), '\f');
    ASSERT_EQ(form_feeds, 6); // the fixture: a six-page document

    auto r = run_cli("table P1 -f pdf -o table.pdf", w.dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(pdf_pages(w.file("table.pdf")), 6);
    auto info = run_script("pdfinfo table.pdf", w.dir.path);
    EXPECT_NE(info.out.find("595.276 x 841.89 pts (A4)"), std::string::npos) << info.out;

    // Every line of the document comes back from the PDF, columns and all
    // (runs of blanks collapsed), page by page.
    const std::vector<std::string> want = collapsed_lines(printed.out), got = collapsed_lines(pdf_text(w.file("table.pdf")));
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(got, want);
    EXPECT_NE(std::find(got.begin(), got.end(), "VORNA RESISTANCE/TEMPERATURE TABLE"), got.end());
    char first_cell[64];
    std::snprintf(first_cell, sizeof first_cell, "-200.0 %.3f ", converted(w, "P1", "-200C"));
    EXPECT_TRUE(std::any_of(got.begin(), got.end(), [&](const std::string& l) { return l.rfind(first_cell, 0) == 0; }))
        << first_cell;

    auto letter = run_cli("table P1 -f pdf --paper letter --chars 132 --lines 88 -u F --output letter.pdf", w.dir.path);
    ASSERT_EQ(letter.status, 0) << letter.err;
    info = run_script("pdfinfo letter.pdf", w.dir.path);
    EXPECT_NE(info.out.find("612 x 792 pts (letter)"), std::string::npos) << info.out;
    const auto printed_f = run_cli("table P1 -f printer --chars 132 --lines 88 -u F", w.dir.path);
    EXPECT_EQ(collapsed_lines(pdf_text(w.file("letter.pdf"))), collapsed_lines(printed_f.out));
    EXPECT_EQ(pdf_pages(w.file("letter.pdf")), std::count(printed_f.out.begin(), printed_f.out.end(), '\f'));
}

TEST(DocumentPdf, RefusalsLeaveNoFile) {
    work_dir w;
    w.dir.write("keep.pdf", "old document");
    expect_refusals(w, {
        {"table P1 -f pdf --chars 999 --output keep.pdf", 2, "would need a 0.9 pt font; the smallest is 5 pt"},
        {"table P1 -f pdf --lines 999 --output keep.pdf", 2, "the smallest is 5 pt"},
        {"table P1 -f pdf --paper a3 --output keep.pdf", 2, "--paper"},
        {"table P1 -f pdf --output no/such/dir/t.pdf", 1, "no/such/dir/t.pdf: cannot write:"},
    }, {"keep.pdf"}, "keep.pdf", "old document");
    // The smallest font that is allowed still makes a document.
    auto r = run_cli("table P1 -f pdf --chars 150 --lines 130 --output keep.pdf", w.dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_GT(pdf_pages(w.file("keep.pdf")), 0);
}

// Markers on a picture: each a disc of radius 4.5 px (at 1200 x 800) in its
// series' colour at its point, wherever the point falls within a pixel, and
// nothing beyond the disc; a series of many thousands draws every one.
TEST(PlotMarkers, EachIsADiscAtItsPointOnAPicture) {
    temp_dir dir(false);
    plot_figure fig;
    plot_series dots{"dots", {}, {}, true};
    // A grid of points at quarter-pixel steps apart from whole multiples.
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j) {
            dots.x.push_back(2.5 + i * 5.0 + 0.013 * j);
            dots.y.push_back(2.5 + j * 5.0 + 0.011 * i);
        }
    // Thousands more under the first ones, so that the many-marker path is taken too.
    for (int k = 0; k < 20000; ++k) {
        dots.x.push_back(2.5 + 95.0 * (k % 7) / 6.0);
        dots.y.push_back(96.0);
    }
    fig.series.push_back(dots);
    const std::string path = dir.path + "/dots.png";
    ASSERT_EQ(write_plot(fig, path), "");
    const rgb_image img = read_png(path);
    const plot_layout l = layout_plot(fig, 1200, 800);
    auto px = [&](double x) { return l.left + (x - l.x_min) / (l.x_max - l.x_min) * (l.right - l.left); };
    auto py = [&](double y) { return l.bottom - (y - l.y_min) / (l.y_max - l.y_min) * (l.bottom - l.top); };
    const std::array<uint8_t, 3> colour = series_colour(0);
    auto is_colour = [&](int x, int y) {
        const auto c = img.at(x, y);
        return std::abs(c[0] - colour[0]) < 8 && std::abs(c[1] - colour[1]) < 8 && std::abs(c[2] - colour[2]) < 8;
    };
    int checked = 0;
    for (std::size_t i = 0; i < 400; ++i) {
        const double cx = px(dots.x[i]), cy = py(dots.y[i]);
        // Inside the disc: the pixels whose centres are within 3 px.
        for (const auto& [dx, dy] : {std::pair{0, 0}, {2, 0}, {-2, 0}, {0, 2}, {0, -2}, {2, 2}}) {
            const double x = std::floor(cx) + dx + 0.5, y = std::floor(cy) + dy + 0.5;
            if (std::hypot(x - cx, y - cy) > 3.0) continue;
            EXPECT_TRUE(is_colour(static_cast<int>(x), static_cast<int>(y))) << i << " at " << x << "," << y;
            ++checked;
        }
    }
    EXPECT_GT(checked, 1000);
    // Beyond the disc (6 px from a point, no other point within 10 px):
    // not the marker's colour.
    const double lone_x = px(dots.x[0]) - 6, lone_y = py(dots.y[0]) + 6;
    EXPECT_FALSE(is_colour(static_cast<int>(lone_x), static_cast<int>(lone_y)));
    // The stacked thousands at y = 96: each of the seven places drawn.
    for (int k = 0; k < 7; ++k)
        EXPECT_TRUE(is_colour(static_cast<int>(px(2.5 + 95.0 * k / 6.0)), static_cast<int>(py(96.0)))) << k;
}

// A series of more markers than the canvas takes at once (65,536) becomes
// one image of them on an SVG or a PDF, whose pages would otherwise keep
// every marker as a path; one of that many is paths, as a short series is.
// Either way poppler draws the PDF with each marker at its point and
// nothing between them.
TEST(PlotMarkers, MoreThanABatchAreOneImageOnSvgAndPdf) {
    temp_dir dir(false);
    constexpr std::size_t batch = std::size_t{1} << 16;
    for (const std::size_t n : {batch, batch + 1}) {
        SCOPED_TRACE(n);
        plot_figure fig;
        plot_series dots{"dots", {}, {}, true};
        // 100 places on a grid, each drawn hundreds of times.
        dots.count = n;
        dots.point = [](std::size_t i, double& x, double& y) {
            x = 2.5 + static_cast<double>(i % 10) * 10.0;
            y = 2.5 + static_cast<double>(i / 10 % 10) * 10.0;
        };
        fig.series.push_back(dots);
        ASSERT_EQ(write_plot(fig, dir.path + "/dots.svg"), "");
        ASSERT_EQ(write_plot(fig, dir.path + "/dots.pdf"), "");
        const std::string svg = slurp(dir.path + "/dots.svg");
        const bool image = svg.find("<image") != std::string::npos;
        EXPECT_EQ(image, n > batch);
        if (image) {
            EXPECT_LT(svg.size(), std::size_t{1} << 20);
        }

        const auto r = run_script("pdftoppm -png -singlefile -scale-to-x 1200 -scale-to-y 800 dots.pdf drawn", dir.path);
        ASSERT_EQ(r.status, 0) << "pdftoppm (Debian poppler-utils) must run: " << r.err;
        const rgb_image img = read_png(dir.path + "/drawn.png");
        const plot_layout l = layout_plot(fig, 1200, 800);
        auto px = [&](double x) { return l.left + (x - l.x_min) / (l.x_max - l.x_min) * (l.right - l.left); };
        auto py = [&](double y) { return l.bottom - (y - l.y_min) / (l.y_max - l.y_min) * (l.bottom - l.top); };
        for (int i = 0; i < 10; ++i)
            for (int j = 0; j < 10; ++j) {
                const double x = 2.5 + i * 10.0, y = 2.5 + j * 10.0;
                EXPECT_TRUE(img.has_colour_near(px(x), py(y), series_colour(0), 1)) << x << ", " << y;
                EXPECT_FALSE(img.has_colour_near(px(x + 5), py(y + 5), series_colour(0), 2)) << x + 5 << ", " << y + 5;
            }
    }
}

} // namespace resitab
