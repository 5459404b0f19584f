// The title in a real xterm started as a VT340 (sixel graphics) under Xvfb,
// at its default 80x25 size: a screenshot of the screen must show the red
// box outlines and the rays where the frame buffer has them, and every
// glyph of the address lines as the same text drawn at the picture's size
// shows it.  Without an X server the tests fail with the reason, unless
// RESITAB_SKIP_X=1.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"
#include "png_read.h"
#include "platform/raster.h"
#include "title/title.h"

extern char** environ;

using namespace resitab;
namespace fs = std::filesystem;

namespace {

// A child process, ended (by its pid) when the object goes.
struct child {
    pid_t pid = -1;
    child(const std::vector<std::string>& argv, const std::vector<std::string>& env_extra, const std::string& log) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        env.insert(env.end(), env_extra.begin(), env_extra.end());
        std::vector<char*> a, e;
        for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
        a.push_back(nullptr);
        for (const auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
        e.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&fa, STDOUT_FILENO, STDERR_FILENO);
        if (posix_spawnp(&pid, a[0], &fa, nullptr, a.data(), e.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    bool running() const {
        if (pid <= 0) return false;
        int status = 0;
        return waitpid(pid, &status, WNOHANG) == 0;
    }
    ~child() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        for (int i = 0; i < 40; ++i) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) != 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    child(const child&) = delete;
    child& operator=(const child&) = delete;
};

bool on_path(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::string read_text(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct rgb_image {
    int width = 0, height = 0;
    std::vector<png_byte> rgb;
    bool load(const std::string& path) { return read_png_rgb(path, width, height, rgb); }
    // True when a pixel within d of (x, y) has the colour, to 10 levels.
    bool near(int x, int y, uint32_t colour, int d = 1) const {
        for (int yy = y - d; yy <= y + d; ++yy)
            for (int xx = x - d; xx <= x + d; ++xx) {
                if (xx < 0 || yy < 0 || xx >= width || yy >= height) continue;
                const size_t o = 3 * (static_cast<size_t>(yy) * static_cast<size_t>(width) + static_cast<size_t>(xx));
                if (std::abs(rgb[o] - int(colour >> 16 & 0xFF)) <= 10 && std::abs(rgb[o + 1] - int(colour >> 8 & 0xFF)) <= 10 &&
                    std::abs(rgb[o + 2] - int(colour & 0xFF)) <= 10)
                    return true;
            }
        return false;
    }
};

// Bounding box of the pixels of one colour.
struct extent {
    int x1 = 1 << 20, y1 = 1 << 20, x2 = -1, y2 = -1;
    void add(int x, int y) { x1 = std::min(x1, x), y1 = std::min(y1, y), x2 = std::max(x2, x), y2 = std::max(y2, y); }
    bool empty() const { return x2 < 0; }
};


// One run of the program in an xterm of 80x25 and the screenshot taken
// once the title shows; made once and shared by the tests of a process.
struct title_shot {
    bool skipped = false;
    std::string failure; // why there is no screenshot; empty when there is
    rgb_image screen;
};

title_shot take_shot() {
    title_shot s;
    const char* skip = std::getenv("RESITAB_SKIP_X");
    const bool may_skip = skip && std::string(skip) == "1";
    for (const char* p : {"Xvfb", "xterm", "import"})
        if (!on_path(p)) {
            s.skipped = may_skip;
            s.failure = std::string(p) + (may_skip ? " is missing; RESITAB_SKIP_X=1"
                                                   : " is not installed (scripts/dev installs xvfb, xterm and "
                                                     "imagemagick; RESITAB_SKIP_X=1 skips this test)");
            return s;
        }
    temp_dir dir(false);
    // A display number of our own: the first free one from 40 on.
    int display = 40 + getpid() % 50;
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(display)) || fs::exists("/tmp/.X" + std::to_string(display) + "-lock"))
        ++display;
    const std::string name = ":" + std::to_string(display);
    child xvfb({"Xvfb", name, "-screen", "0", "800x600x24", "-nolisten", "tcp"}, {}, dir.path + "/xvfb.log");
    bool up = false;
    for (int i = 0; i < 100 && !up; ++i) {
        up = fs::exists("/tmp/.X11-unix/X" + std::to_string(display));
        if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!xvfb.running()) break;
    }
    if (!up) {
        s.skipped = may_skip;
        s.failure = may_skip ? "the X server did not start; RESITAB_SKIP_X=1"
                             : "Xvfb " + name + " did not start: " + read_text(dir.path + "/xvfb.log");
        return s;
    }

    const fs::path binary = RESITAB_BINARY;
    const std::string script = dir.path + "/run.sh";
    std::ofstream(script) << "cd '" << binary.parent_path().string() << "' && exec '" << binary.string() << "'\n";
    child xterm({"xterm", "-ti", "vt340", "-geometry", "80x25+0+0", "-e", "sh", script},
                {"DISPLAY=" + name, "LC_ALL=C.UTF-8"}, dir.path + "/xterm.log");

    // Screenshots until the red outline shows (or ten seconds pass), then
    // one more a moment later, so that the whole image is on the screen.
    const std::string shot = dir.path + "/shot.png";
    auto screenshot = [&] {
        const std::string cmd = "DISPLAY=" + name + " import -window root '" + shot + "' >/dev/null 2>&1";
        return std::system(cmd.c_str()) == 0 && s.screen.load(shot);
    };
    bool red = false;
    for (int i = 0; i < 40 && !red; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        if (!screenshot()) continue;
        for (int y = 0; y < s.screen.height && !red; ++y)
            for (int x = 0; x < s.screen.width && !red; ++x) red = s.screen.near(x, y, pc_palette[4], 0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (!red || !screenshot()) s.failure = "no red on the screen; xterm said: " + read_text(dir.path + "/xterm.log");
    return s;
}

const title_shot& shot() {
    static const title_shot s = take_shot();
    return s;
}

#define REQUIRE_SHOT()                                                                                               \
    do {                                                                                                             \
        if (shot().skipped) GTEST_SKIP() << shot().failure;                                                          \
        ASSERT_TRUE(shot().failure.empty()) << shot().failure;                                                       \
    } while (0)

// The pixels of one colour in the screenshot.
extent colour_extent(const rgb_image& screen, uint32_t colour) {
    extent e;
    for (int y = 0; y < screen.height; ++y)
        for (int x = 0; x < screen.width; ++x)
            if (screen.near(x, y, colour, 0)) e.add(x, y);
    return e;
}

} // namespace

TEST(Xterm, SixelTitleShowsTheBoxesAndRays) {
    REQUIRE_SHOT();
    const rgb_image& screen = shot().screen;
    // The frame as the program draws it at 640x480, and where its red is.
    int (*const was)() = title_detect;
    title_detect = [] { return raster_driver; };
    setup();
    title_screen();
    title_detect = was;
    extent red_frame;
    for (int y = 0; y < raster_height(); ++y)
        for (int x = 0; x < raster_width(); ++x)
            if (raster_pixel(x, y) == Red) red_frame.add(x, y);
    ASSERT_FALSE(red_frame.empty());
    const uint32_t red_rgb = pc_palette[4], yellow_rgb = pc_palette[14];
    const extent red_shot = colour_extent(screen, red_rgb);
    ASSERT_FALSE(red_shot.empty());

    // The image shows the frame's layout at its own size: the red extents
    // give scale and offset.
    const double sx = double(red_shot.x2 - red_shot.x1) / (red_frame.x2 - red_frame.x1);
    const double sy = double(red_shot.y2 - red_shot.y1) / (red_frame.y2 - red_frame.y1);
    const double ox = red_shot.x1 - red_frame.x1 * sx, oy = red_shot.y1 - red_frame.y1 * sy;
    EXPECT_GT(sx, 0.5);
    EXPECT_LT(sx, 1.5);
    EXPECT_GT(sy, 0.4);
    EXPECT_LT(sy, 1.5);
    auto at = [&](int x, int y) { return std::pair{static_cast<int>(ox + x * sx), static_cast<int>(oy + y * sy)}; };
    // Every red pixel of the outlines, and the rays' yellow in the right
    // part of the picture, where the frame has them (sampled).
    struct tally {
        int seen = 0, found = 0;
    } red, yellow;
    for (int y = 0; y < raster_height(); y += 2)
        for (int x = 0; x < raster_width(); x += 2) {
            const uint8_t c = raster_pixel(x, y);
            if (c != Red && !(c == Yellow && x > 580)) continue;
            const auto [X, Y] = at(x, y);
            tally& t = c == Red ? red : yellow;
            ++t.seen;
            t.found += screen.near(X, Y, c == Red ? red_rgb : yellow_rgb, 2);
        }
    EXPECT_GT(red.seen, 500);
    EXPECT_GT(yellow.seen, 50);
    EXPECT_GE(red.found, red.seen * 95 / 100) << red.found << " of " << red.seen;
    EXPECT_GE(yellow.found, yellow.seen * 90 / 100) << yellow.found << " of " << yellow.seen;
    // Each ray reaches the right edge of the picture at its height.
    for (int v = 0; v <= 800; v += 100) {
        const auto [X, Y] = at(raster_width() - 2, static_cast<int>(static_cast<float>(v) * yscale));
        EXPECT_TRUE(screen.near(X, Y, yellow_rgb, 3)) << "ray " << v << " at " << X << "," << Y;
    }
}

// Every glyph of the address lines as the screen shows it, against the same
// line drawn by itself at the size the picture has on the screen: its ink
// (to a pixel) is there, and nothing else is.  A picture drawn at 640x480
// and scaled down to the terminal loses whole strokes here ("Tel" shows as
// "e").
TEST(Xterm, AddressLinesKeepEveryStrokeAtTheTerminalsSize) {
    REQUIRE_SHOT();
    const rgb_image& screen = shot().screen;
    const uint32_t red_rgb = pc_palette[4], yellow_rgb = pc_palette[14], white_rgb = pc_palette[15];

    // Where the image is and how big: its top row is the logo box's top
    // outline, its left column and its bottom less 10 pixels meet in the
    // rays' origin, its right column is where the rays end.  The image
    // covers 80 columns and 24 rows of cells.
    const extent red = colour_extent(screen, red_rgb), yellow = colour_extent(screen, yellow_rgb);
    ASSERT_FALSE(red.empty());
    ASSERT_FALSE(yellow.empty());
    const int ox = yellow.x1, oy = red.y1;
    extent origin;
    for (int y = 0; y < screen.height; ++y)
        if (screen.near(ox, y, yellow_rgb, 0)) origin.add(ox, y);
    const int raw_w = yellow.x2 - ox + 1, raw_h = (origin.y1 + origin.y2) / 2 - oy + 11;
    const int width = 80 * static_cast<int>(std::lround(raw_w / 80.0));
    const int height = 24 * static_cast<int>(std::lround(raw_h / 24.0));
    ASSERT_NEAR(width, raw_w, 4);
    ASSERT_NEAR(height, raw_h, 6);
    // The default xterm font gives an image smaller than 640x480.
    EXPECT_LT(width, 640);
    EXPECT_LT(height, 480);

    // The address box: the red outline in the lower half; inside its
    // 3-pixel outline, white is the texts' ink.
    extent address;
    for (int y = oy + height / 2; y < oy + height && y < screen.height; ++y)
        for (int x = ox; x < ox + width && x < screen.width; ++x)
            if (screen.near(x, y, red_rgb, 0)) address.add(x, y);
    ASSERT_FALSE(address.empty());
    const int bx1 = address.x1 + 3, by1 = address.y1 + 3, bx2 = address.x2 - 3, by2 = address.y2 - 3;
    ASSERT_GT(bx2 - bx1, 100);
    auto white = [&](int x, int y) { return screen.near(x, y, white_rgb, 0); };
    // Ink within a pixel of a point of the box.
    const int bw = bx2 - bx1 + 1, bh = by2 - by1 + 1;
    std::vector<char> near_ink(static_cast<size_t>(bw * bh));
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x) near_ink[static_cast<size_t>(y * bw + x)] = screen.near(bx1 + x, by1 + y, white_rgb, 1);
    auto hit = [&](int x, int y) {
        return x >= bx1 && y >= by1 && x <= bx2 && y <= by2 && near_ink[static_cast<size_t>((y - by1) * bw + x - bx1)];
    };

    // Each line by itself, one glyph more at a time, in the small font at
    // the cell scale of a picture of this size, placed in the box where
    // most of its ink meets ink (on the pixel, or else next to it).
    struct pixel {
        int x, y;
    };
    struct placed_line {
        std::string text;
        std::vector<std::vector<pixel>> glyphs; // on the screen
    };
    std::vector<placed_line> lines;
    std::vector<char> expected(static_cast<size_t>(bw * bh), 0); // within a pixel of some line's ink
    for (const char* line : address_lines) {
        placed_line l{line, {}};
        std::vector<char> lit(static_cast<size_t>(raster_default_width * raster_default_height), 0);
        std::vector<pixel> all;
        for (size_t k = 1; k <= l.text.size(); ++k) {
            raster_reset();
            raster_text_style(font_small, 0);
            raster_user_scale(width / 80, 8, height / 25, 8);
            raster_justify(hjust_left, vjust_top);
            raster_text(4, 8, l.text.substr(0, k));
            std::vector<pixel> ink;
            for (int y = 0; y < raster_height(); ++y)
                for (int x = 0; x < raster_width(); ++x) {
                    const size_t o = static_cast<size_t>(y * raster_width() + x);
                    if (raster_pixel(x, y) == 15 && !lit[o]) lit[o] = 1, ink.push_back({x, y});
                }
            all.insert(all.end(), ink.begin(), ink.end());
            l.glyphs.push_back(ink);
        }
        ASSERT_FALSE(all.empty()) << l.text;
        extent ref;
        for (const pixel& p : all) ref.add(p.x, p.y);
        int best = -1, dx = 0, dy = 0;
        for (int y = by1 - ref.y1 - 2; y <= by2 - ref.y2 + 2; ++y)
            for (int x = bx1 - ref.x1 - 2; x <= bx2 - ref.x2 + 2; ++x) {
                int score = 0;
                for (const pixel& p : all) score += hit(x + p.x, y + p.y) + 4 * white(x + p.x, y + p.y);
                if (score > best) best = score, dx = x, dy = y;
            }
        for (auto& g : l.glyphs)
            for (pixel& p : g) {
                p.x += dx, p.y += dy;
                for (int y = p.y - 1; y <= p.y + 1; ++y)
                    for (int x = p.x - 1; x <= p.x + 1; ++x)
                        if (x >= bx1 && y >= by1 && x <= bx2 && y <= by2)
                            expected[static_cast<size_t>((y - by1) * bw + x - bx1)] = 1;
            }
        lines.push_back(std::move(l));
    }
    auto expected_at = [&](int x, int y) {
        return x >= bx1 && y >= by1 && x <= bx2 && y <= by2 && expected[static_cast<size_t>((y - by1) * bw + x - bx1)];
    };

    // Glyph by glyph: nine tenths of its ink is on the screen, and around
    // it the screen has no more than a tenth as much ink that none of the
    // lines has.
    std::ostringstream faults;
    int glyphs = 0;
    for (const placed_line& l : lines)
        for (size_t k = 0; k < l.glyphs.size(); ++k) {
            const std::vector<pixel>& g = l.glyphs[k];
            if (g.empty()) continue; // a space
            ++glyphs;
            int found = 0;
            extent gb;
            for (const pixel& p : g) {
                found += hit(p.x, p.y);
                gb.add(p.x, p.y);
            }
            int extra = 0;
            for (int y = gb.y1 - 1; y <= gb.y2 + 1; ++y)
                for (int x = gb.x1 - 1; x <= gb.x2 + 1; ++x) extra += white(x, y) && !expected_at(x, y);
            const int n = static_cast<int>(g.size());
            if (found * 10 < n * 9 || extra * 10 > n)
                faults << "'" << l.text[k] << "' (" << k << ") of \"" << l.text << "\": " << found << " of " << n
                       << " ink pixels shown, " << extra << " others\n";
        }
    EXPECT_GT(glyphs, 150);
    EXPECT_TRUE(faults.str().empty()) << "picture " << width << "x" << height << " at " << ox << "," << oy << ":\n"
                                      << faults.str();
}
