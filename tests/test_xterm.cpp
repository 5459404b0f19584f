// The title in a real xterm started as a VT340 (sixel graphics) under Xvfb:
// a screenshot of the screen must show the red box outlines and the rays
// where the frame buffer has them.  Without an X server the test fails
// with the reason, unless RESITAB_SKIP_X=1.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

} // namespace

TEST(Xterm, SixelTitleShowsTheBoxesAndRays) {
    const char* skip = std::getenv("RESITAB_SKIP_X");
    const bool may_skip = skip && std::string(skip) == "1";
    for (const char* p : {"Xvfb", "xterm", "import"})
        if (!on_path(p)) {
            if (may_skip) GTEST_SKIP() << p << " is missing; RESITAB_SKIP_X=1";
            FAIL() << p << " is not installed (scripts/dev installs xvfb, xterm and imagemagick; "
                   << "RESITAB_SKIP_X=1 skips this test)";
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
        if (may_skip) GTEST_SKIP() << "the X server did not start; RESITAB_SKIP_X=1";
        FAIL() << "Xvfb " << name << " did not start: " << read_text(dir.path + "/xvfb.log");
    }

    const fs::path binary = RESITAB_BINARY;
    const std::string script = dir.path + "/run.sh";
    std::ofstream(script) << "cd '" << binary.parent_path().string() << "' && exec '" << binary.string() << "'\n";
    child xterm({"xterm", "-ti", "vt340", "-geometry", "80x25+0+0", "-e", "sh", script},
                {"DISPLAY=" + name, "LC_ALL=C.UTF-8"}, dir.path + "/xterm.log");

    // The frame as the program draws it, and where its red and yellow are.
    int (*const was)() = title_detect;
    title_detect = [] { return raster_driver; };
    setup();
    title_screen();
    title_detect = was;
    extent red_frame;
    for (int y = 0; y < raster_height; ++y)
        for (int x = 0; x < raster_width; ++x)
            if (raster_pixel(x, y) == Red) red_frame.add(x, y);
    ASSERT_FALSE(red_frame.empty());

    // Screenshots until the red outline shows (or ten seconds pass).
    const uint32_t red_rgb = pc_palette[4], yellow_rgb = pc_palette[14];
    const std::string shot = dir.path + "/shot.png";
    rgb_image screen;
    extent red_shot;
    for (int i = 0; i < 40 && red_shot.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        const std::string cmd = "DISPLAY=" + name + " import -window root '" + shot + "' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0 || !screen.load(shot)) continue;
        for (int y = 0; y < screen.height; ++y)
            for (int x = 0; x < screen.width; ++x)
                if (screen.near(x, y, red_rgb, 0)) red_shot.add(x, y);
    }
    ASSERT_FALSE(red_shot.empty()) << "no red on the screen; xterm said: " << read_text(dir.path + "/xterm.log");

    // The image is the frame scaled: the red extents give scale and offset.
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
    for (int y = 0; y < raster_height; y += 2)
        for (int x = 0; x < raster_width; x += 2) {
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
        const auto [X, Y] = at(raster_width - 2, static_cast<int>(static_cast<float>(v) * yscale));
        EXPECT_TRUE(screen.near(X, Y, yellow_rgb, 3)) << "ray " << v << " at " << X << "," << Y;
    }
}
