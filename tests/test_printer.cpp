// The printed table document to the byte, the Print to Printer menu and its
// windows, the single-sheet pause, ESC (also on a stalled device) and ports
// that fail, all through the headless backend with ports mapped to files,
// FIFOs and /dev/full.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "golden.h"
#include "ui/escape.h"
#include "ui/print.h"
#include "ui/printer.h"
#include "platform/keys.h"
#include "platform/ports.h"
#include "tool/color.h"

using namespace resitab;

using dialog::cells;
using dialog::run;

namespace {

// Table P1 (platinum 100 ohm, 0.00385) over low_c..high_c degC, LPT1 mapped
// to a file of the test's own directory.
struct printing {
    // Must stay declared before out: members are initialised in the order of declaration, and out
    // is built from dir.path.
    temp_dir dir{false};
    std::string out = dir.path + "/lpt1.prn";

    explicit printing(int16_t low_c = 0, int16_t high_c = 100, int16_t table = dialog::P1) {
        dialog::start(table);
        reset_port_map();
        std::string why;
        // ADD_FAILURE records the reason and goes on. The ASSERT macros return from the function
        // they stand in, which a constructor does not allow.
        if (!set_port_option("LPT1=file:" + out, why)) ADD_FAILURE() << why;
        range(low_c, high_c);
    }
    // The port map is global, so it is reset here to keep a later test from printing into this
    // test's directory.
    ~printing() { reset_port_map(); }

    static void range(int16_t low_c, int16_t high_c) {
        curset.unit = 'C';
        // The limits are kept in degF even though the unit is 'C'. The division is in integers, so
        // it is exact only for multiples of 5, as the tests here use: -200 gives -328 and 850
        // gives 1562.
        curset.low_f = static_cast<int16_t>(low_c * 9 / 5 + 32);
        curset.high_f = static_cast<int16_t>(high_c * 9 / 5 + 32);
        set_min_max();
    }

    // Prints on LPT1 with the keys given; the document as the port got it.
    std::string print(std::initializer_list<int16_t> keys = {}) {
        // Returning proves that the printout did not stop at a window for want of a key; in that
        // case run() would report out_of_keys. The checks are EXPECTs because an ASSERT cannot be
        // used in a function that returns a value.
        EXPECT_EQ(run([] { print_to_printer("LPT1"); }, keys), ended::returned);
        EXPECT_EQ(nwind, 0) << "every window closed once";
        return file_bytes(out);
    }
};

// Cuts the document at its form feeds, which are left out of the pages. Text after the last form
// feed becomes a page of its own, but a document ending in one gets no empty page: "a\fb" gives
// two pages and "a\f" gives one.
std::vector<std::string> pages_of(const std::string& doc) {
    std::vector<std::string> pages;
    size_t start = 0;
    for (size_t ff; (ff = doc.find('\f', start)) != std::string::npos; start = ff + 1)
        pages.push_back(doc.substr(start, ff - start));
    if (start < doc.size()) pages.push_back(doc.substr(start));
    return pages;
}

// Counts occurrences that do not overlap, as the search resumes behind each match. The text
// searched for must not be empty, or the position would not advance.
size_t count(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + what.size())) ++n;
    return n;
}

// Value cells (not blank ones) of a page: each has a decimal point in its
// first 7 characters.
size_t value_cells(const std::string& page) {
    size_t n = 0;
    std::istringstream lines(page);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        if (++number <= 5) continue; // title, curve, empty, headings, empty
        // Cells start every 20 characters and are 16 wide, so an 80-character line is looked at in
        // columns 0, 20, 40 and 60. The bound leaves out a cell the line is too short for, and
        // empty lines between blocks count nothing.
        for (size_t at = 0; at + 16 <= line.size(); at += 20)
            if (line.substr(at, 16) != std::string(16, ' ')) ++n;
    }
    return n;
}

} // namespace

TEST(PrintedDocument, AShortTableToTheByte) {
    printing p;
    // BeginPrintingPrintsAndTheMenusComeBack compares with the same golden file, so a direct call
    // and the way through the menus have to give identical bytes.
    expect_golden("print_pt100_0_100.prn", p.print());
}

TEST(PrintedDocument, WidthsAndTheCurveLine) {
    {
        printing p;
        // The page settings are global and are changed after the fixture is built, before print()
        // uses them. The braces end one fixture, and with it its port mapping, before the next
        // begins.
        printset.chars = 132;
        expect_golden("print_pt100_132.prn", p.print());
    }
    {
        printing p(0, 20);
        // 20 is the narrowest width the printer menu accepts.
        printset.chars = 20;
        curset.type = 1;
        // The constructor worked out the limits for the former type, so they are computed again
        // after the type changes.
        set_min_max();
        expect_golden("print_pt100_20_rt.prn", p.print());
    }
}

TEST(PrintedDocument, CustomTcrCurveLine) {
    printing p;
    // A coefficient of 0 makes the curve line end in "Custom TCR" instead of a number.
    table_list[static_cast<size_t>(t)].tcr = 0.0f;
    const std::string doc = p.print();
    // The first empty line follows the curve line, so cutting at the doubled CR LF leaves the
    // title and the curve line without its line end.
    EXPECT_EQ(doc.substr(0, doc.find("\r\n\r\n")),
              "VORNA RESISTANCE/TEMPERATURE TABLE\r\n P1 Platinum:     100 \xea at 0\xf8" "C  Custom TCR");
}

TEST(PrintedDocument, TheElementByTheCodesFirstLetter) {
    // The literals are split after \xf8 because a hex escape takes in every hex digit that
    // follows, and the C would be one of them.
    struct {
        int16_t table;
        const char* line;
    } cases[] = {
        {dialog::C1, " C1 Copper:      10 \xea at 0\xf8" "C   0.00427 \xea/\xea/\xf8" "C"},
        {dialog::N1, " N1 Nickel:     100 \xea at 0\xf8" "C   0.00618 \xea/\xea/\xf8" "C"},
        // 0.003925 as a float is just below it, so "%1.5f" gives 0.00392.
        {dialog::PI1, " PI1 Platinum:    25.5 \xea at 0\xf8" "C   0.00392 \xea/\xea/\xf8" "C"},
    };
    for (const auto& c : cases) {
        printing p(0, 100, c.table);
        const std::string doc = p.print();
        // Steps over the title and its two-byte line end; the curve line then runs up to the next
        // CR LF.
        const size_t start = doc.find("\r\n") + 2;
        EXPECT_EQ(doc.substr(start, doc.find("\r\n", start) - start), c.line);
    }
}

TEST(PrintedDocument, BlocksPerPageFollowTheLines) {
    // A page is 5 heading lines and 11 lines per block: 16 is one block, 27 is two and 60 is five.
    // Going from 31 to 32 lines is the step at which the second block fits.
    struct {
        int16_t lines;
        size_t page_lines;
    } cases[] = {
        {21, 16}, {31, 16}, {32, 27}, {66, 60}, {15, 16}, {20, 16}, // 15..20 still get one block
    };
    for (const auto& c : cases) {
        printing p(0, 100);
        printset.lines = c.lines;
        const std::vector<std::string> pages = pages_of(p.print());
        ASSERT_FALSE(pages.empty());
        for (const std::string& page : pages)
            EXPECT_EQ(count(page, "\r\n"), c.page_lines) << c.lines << " lines per page";
        // pages_of() has taken the form feed off, so the page itself must end in CR LF.
        EXPECT_EQ(pages.back().substr(pages.back().size() - 2), "\r\n") << "the form feed follows the last newline";
    }
}

TEST(PrintedDocument, DefaultsOverTheWholeRangeSixPages) {
    // From -200 to 850 in steps of 1 there are 1051 values. Five blocks of ten rows with four
    // cells make 200 to a page, which gives five full pages and 51 values on the sixth.
    printing p(-200, 850);
    const std::string doc = p.print();
    EXPECT_EQ(count(doc, "\f"), 6u);
    EXPECT_EQ(doc.back(), '\f');
    const std::vector<std::string> pages = pages_of(doc);
    ASSERT_EQ(pages.size(), 6u);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(value_cells(pages[i]), 200u) << "page " << i + 1;
    EXPECT_EQ(value_cells(pages[5]), 51u);
    EXPECT_NE(pages[0].find(" -200.0 "), std::string::npos);
    // The first page runs from -200 to -1. Equal results from find and rfind mean that its last
    // value does not appear a second time.
    EXPECT_EQ(pages[0].find("   -1.0 "), pages[0].rfind("   -1.0 "));
    // Five pages of 200 values bring the table to -200 + 1000 = 800, where the sixth page starts.
    EXPECT_NE(pages[5].find("  800.0 "), std::string::npos);
    EXPECT_NE(pages[5].find("  850.0 "), std::string::npos);
    EXPECT_EQ(pages[5].find("  851.0 "), std::string::npos);
    // The last page is filled up to 60 lines as well, although its 51 values need fewer.
    EXPECT_EQ(count(doc, "\r\n"), 6u * 60u);
    EXPECT_EQ(count(doc, "\n"), count(doc, "\r\n")) << "every line ends in CR LF";
}

TEST(PrintedDocument, AHugePageStillEnds) {
    printing p(0, 10);
    // 999 is accepted by the menu for the width. With only 11 values on so large a page, the
    // printout must still finish, with a single form feed.
    printset.chars = 999;
    printset.lines = 999;
    const std::string doc = p.print();
    EXPECT_EQ(count(doc, "\f"), 1u);
}

TEST(PrinterMenu, ShowsItsValuesAndChecksTheNumbers) {
    printing p;
    // Running out of keys leaves the menu open and waiting, which is what allows its cells to be
    // read by column, row and width.
    ASSERT_EQ(run(printer_menu), ended::out_of_keys);
    EXPECT_EQ(cells(18, 5, 30), "┌───── Print to Printer ─────┐");
    EXPECT_EQ(cells(19, 6, 28), "Begin printing              ");
    EXPECT_EQ(cells(19, 8, 28), "Characters per line:      80");
    EXPECT_EQ(cells(19, 9, 28), "Lines per page:           66");
    EXPECT_EQ(cells(19, 10, 28), "Paper type:       Continuous");
    EXPECT_EQ(cells(19, 11, 28), "Port:                  LPT1 ");
    EXPECT_EQ(cells(1, 25, 24), "Prints table to printer.");

    // The cases sit on both sides of the lower limits: 19 characters are refused and 20 taken, 14
    // lines are refused and 15 taken. A letter and a negative number are refused too, while ESC
    // keeps the old value without a message.
    struct {
        std::vector<int16_t> keys;
        int16_t chars, lines;
        bool refused;
    } cases[] = {
        {{'c', '1', '9', K_RETURN}, 80, 66, true},
        {{'c', '2', '0', K_RETURN}, 20, 66, false},
        {{'c', '9', '9', '9', K_RETURN}, 999, 66, false},
        {{'c', 'x', K_RETURN}, 80, 66, true},
        {{'c', '5', '0', K_ESC}, 80, 66, false},
        {{'l', '1', '4', K_RETURN}, 80, 66, true},
        {{'l', '1', '5', K_RETURN}, 80, 15, false},
        {{'l', '-', '2', '0', K_RETURN}, 80, 66, true},
    };
    for (const auto& c : cases) {
        // The menu of the previous case is still open and its value still stored, as both are
        // global. Clearing them lets each case start from 80 and 66.
        close_all_windows();
        printset = printer_settings{};
        headless_keys(c.keys);
        ASSERT_EQ(run_until_end(printer_menu), ended::out_of_keys);
        EXPECT_EQ(printset.chars, c.chars);
        EXPECT_EQ(printset.lines, c.lines);
        // Compares in both directions: the message has to appear for a refused value and has to be
        // absent otherwise.
        EXPECT_EQ(cells(1, 16, 80).find("Value out of range") != std::string::npos, c.refused)
            << "keys starting " << static_cast<char>(c.keys[0]) << static_cast<char>(c.keys[1]);
    }
}

TEST(PrinterMenu, PaperAndPortWindows) {
    printing p;
    // 't' and 's' choose single sheets, stored as 0; 'p' and 'o' choose COM2, stored as port 3.
    // The menu must show both new values without being reopened.
    ASSERT_EQ(run(printer_menu, {'t', 's', 'p', 'o'}), ended::out_of_keys);
    EXPECT_EQ(printset.paper, 0);
    EXPECT_EQ(printset.port, 3);
    EXPECT_EQ(cells(19, 10, 28), "Paper type:     Single Sheet");
    EXPECT_EQ(cells(19, 11, 28), "Port:                  COM2 ");
    close_all_windows();
    // ESC in either window keeps the earlier choice. The last 'p' leaves the port window open so
    // that its cells can be read.
    ASSERT_EQ(run(printer_menu, {'t', K_ESC, 'p', K_ESC, 'p'}), ended::out_of_keys);
    EXPECT_EQ(printset.paper, 0);
    EXPECT_EQ(printset.port, 3);
    EXPECT_EQ(cells(20, 12, 21), "┌── Printer port ───┐");
    EXPECT_EQ(cells(21, 13, 6), "LPT 1 ");

    // Values only a damaged table file can give.
    close_all_windows();
    printset.paper = 7;
    printset.port = 9;
    ASSERT_EQ(run(printer_menu), ended::out_of_keys);
    EXPECT_EQ(cells(19, 10, 28), "Paper type:          Unknown");
    EXPECT_EQ(cells(19, 11, 28), "Port:                  None ");
    close_all_windows();
    // With a port number that names no port, starting the printout must give a message instead of
    // using the number.
    ASSERT_EQ(run(printer_menu, {'b'}), ended::out_of_keys);
    EXPECT_NE(cells(1, 16, 80).find("No printer port chosen"), std::string::npos);
}

TEST(PrinterMenu, BeginPrintingPrintsAndTheMenusComeBack) {
    printing p;
    // The keys go through two menus: 'p' opens the printer menu from the Print Table menu and 'b'
    // starts the printout. Afterwards only the outer menu may be left, hence the one window.
    headless_keys({'p', 'b'});
    ASSERT_EQ(run_until_end(print_table), ended::out_of_keys);
    EXPECT_EQ(nwind, 1) << "the Print Table menu again";
    EXPECT_EQ(cells(16, 2, 30), "┌─────── Print Table ────────┐");
    expect_golden("print_pt100_0_100.prn", file_bytes(p.out));
}

TEST(PrinterReady, NotReadyWindowContinueTestsAgainQuitOpensNothing) {
    printing p;
    std::string why;
    // A name without "file:" is taken as a device, which has to exist already; the path is one
    // that does not.
    ASSERT_TRUE(set_port_option("LPT1=" + p.dir.path + "/no-printer", why));
    // 'c' makes the program test the port again. As nothing has changed, the same window comes
    // back and waits for a key that is not there.
    ASSERT_EQ(run([] { print_to_printer("LPT1"); }, {'c'}), ended::out_of_keys);
    EXPECT_EQ(cells(28, 13, 21), "┌────── Error ──────┐");
    EXPECT_EQ(cells(29, 14, 19), " Printer not ready ");
    EXPECT_EQ(cells(29, 15, 19), "       Quit        ");
    EXPECT_EQ(cells(29, 16, 19), "     Continue      ");
    // rfind() with position 0 tests for a beginning only. The path is shortened from the front, so
    // its last part and the reason stay readable.
    EXPECT_EQ(cells(1, 25, 50).rfind("LPT1 (...", 0), 0u) << "the message line says why: " << cells(1, 25, 50);
    EXPECT_NE(cells(1, 25, 50).find("/no-printer): No such file or directory"), std::string::npos)
        << cells(1, 25, 50);
    for (int16_t quit : {int16_t{'q'}, int16_t{K_ESC}}) {
        close_all_windows();
        EXPECT_EQ(run([] { print_to_printer("LPT1"); }, {'c', quit}), ended::returned);
        EXPECT_EQ(nwind, 0);
    }
    struct stat st{};
    // The failed tests of the port must not have created the missing file.
    EXPECT_NE(stat((p.dir.path + "/no-printer").c_str(), &st), 0) << "nothing opened";

    // Continue after the printer came on.
    close_all_windows();
    ASSERT_EQ(run([] { print_to_printer("LPT1"); }), ended::out_of_keys);
    std::ofstream(p.dir.path + "/no-printer") << "";
    EXPECT_EQ(run([] {}, {'c'}), ended::returned);
    close_all_windows();
}

namespace {

// Keys become visible only after a number of checks, as if typed while the
// printout runs.
backend delayed;
const backend* real = nullptr;
int checks_left = 0;
std::string esc_window_row;
// Says that no key is there until the count is used up, then passes the question on. The count
// therefore sets how far the printout gets before it sees the keys.
bool delayed_key_ready() {
    if (checks_left > 0) {
        --checks_left;
        // Reads the screen at the first check only, while the window with the ESC hint is open;
        // once the printout has ended it would be too late.
        if (esc_window_row.empty()) esc_window_row = cells(25, 14, 31);
        return false;
    }
    return real->key_ready();
}

struct keys_after {
    explicit keys_after(int checks) {
        // The real backend is saved first and copied whole, so everything except key_ready works
        // as before. Were it saved after the switch, delayed_key_ready() would end up calling
        // itself.
        real = current_backend;
        delayed = *real;
        delayed.key_ready = delayed_key_ready;
        checks_left = checks;
        esc_window_row.clear();
        current_backend = &delayed;
    }
    ~keys_after() { current_backend = real; }
};

// A user who types only when a window waits for a key: nothing is waiting
// while the printout runs.
bool never_ready() { return false; }
struct keys_only_when_asked : keys_after {
    // The base constructor runs first and installs its own check, which is then replaced. Keys
    // stay queued for a window that asks for one, but the running printout does not see them and
    // cannot swallow them.
    keys_only_when_asked() : keys_after(0) { delayed.key_ready = never_ready; }
};

} // namespace

TEST(SingleSheet, APauseBetweenPagesNoneAfterTheLast) {
    printing p(-200, 300); // three pages
    printset.paper = 0;
    keys_only_when_asked typing;
    // With no keys at all the run stops at the first pause, so the window can be examined.
    EXPECT_EQ(run([] { print_to_printer("LPT1"); }), ended::out_of_keys);
    EXPECT_EQ(cells(28, 13, 18), "┌────────────────┐");
    EXPECT_EQ(cells(29, 14, 16), "  Insert paper  ");
    EXPECT_EQ(cells(29, 15, 16), "    Continue    ");
    EXPECT_EQ(cells(29, 16, 16), "      Quit      ");
    EXPECT_EQ(nwind, 1) << "the ESC window is closed while the pause waits";
    close_all_windows();

    // The run above has already sent a sheet to this file; removing it makes sure that the
    // document holds just the next printout.
    std::remove(p.out.c_str());
    // Three pages have two pauses between them, so two keys must be enough and none may be left
    // over.
    const std::string doc = p.print({'c', 'c'});
    EXPECT_EQ(count(doc, "\f"), 3u);
    EXPECT_EQ(headless_keys_left(), 0u);
    printset.paper = 1;
    std::remove(p.out.c_str());
    EXPECT_EQ(p.print(), doc) << "the same bytes on continuous paper";

    // A new fixture maps LPT1 to its own file, so its form feed is counted apart from the
    // printouts above.
    printing one(0, 100);
    printset.paper = 0;
    EXPECT_EQ(count(one.print(), "\f"), 1u) << "a one-page table has no pause";
}

namespace {
// What the port had received when the program first waited for a key.
std::string port_path, port_at_first_key;
int16_t next_key_noting_port() {
    // The added "|" keeps the text from being empty even if the port has received nothing, so a
    // later key cannot overwrite what was noted at the first.
    if (port_at_first_key.empty()) port_at_first_key = file_bytes(port_path) + "|";
    return real->next_key();
}
} // namespace

TEST(SingleSheet, TheSheetReachesThePortBeforeThePause) {
    printing p(-200, 300);
    printset.paper = 0;
    keys_only_when_asked typing;
    // Set after the fixture has copied the real backend; the destructor puts the real one back, so
    // the hook does not outlive the test.
    delayed.next_key = next_key_noting_port;
    port_path = p.out;
    port_at_first_key.clear();
    p.print({'q'});
    EXPECT_EQ(count(port_at_first_key, "\f"), 1u) << "the whole first page, its form feed included";
}

TEST(SingleSheet, QuitOrEscAtThePauseEndsAfterThatPage) {
    for (int16_t key : {int16_t{'q'}, int16_t{K_ESC}}) {
        printing p(-200, 300);
        printset.paper = 0;
        keys_only_when_asked typing;
        // 'c' passes the first pause and the second key answers the next one, so exactly two of
        // the three pages are printed.
        const std::string doc = p.print({'c', key});
        EXPECT_EQ(count(doc, "\f"), 2u);
        EXPECT_EQ(doc.back(), '\f') << "nothing after the last form feed";
    }
}


TEST(EscAbort, InTheMiddleOfAPage) {
    printing whole(-200, 850);
    // The full document has to be printed before p is built, because p maps LPT1 to a file of its
    // own.
    const std::string full = whole.print();

    printing p(-200, 850);
    // After 300 checks without a key the printout is on its second page, which the single form
    // feed below confirms. A change in how often it looks for keys would move this point.
    keys_after later(300);
    const std::string doc = p.print({'a', K_RIGHT, K_RETURN, K_ESC, 'x'});
    EXPECT_EQ(esc_window_row, "│ Press ESC to stop printing. │");
    EXPECT_EQ(escaped, 1);
    // The substr() calls below subtract 2 from the size, so the test stops here if the document is
    // shorter.
    ASSERT_GT(doc.size(), 2u);
    EXPECT_EQ(doc.substr(doc.size() - 1), "\n");
    const std::string before = doc.substr(0, doc.size() - 2);
    EXPECT_EQ(doc.substr(doc.size() - 2), "\r\n");
    EXPECT_EQ(full.compare(0, before.size(), before), 0) << "the document up to the stop, then one newline";
    EXPECT_LT(doc.size(), full.size() / 2);
    EXPECT_EQ(count(doc, "\f"), 1u) << "stopped on the second page, no form feed after the stop";
    EXPECT_EQ(headless_keys_left(), 1u) << "keys before ESC are consumed, the ones after wait";
}

TEST(EscAbort, OtherKeysAreConsumedWithoutEffect) {
    printing whole(-200, 850);
    const std::string full = whole.print();
    printing p(-200, 850);
    keys_after later(100);
    // There is no ESC among these keys, not even 'q' counts as one here, so the whole document
    // must come out while all six are read.
    EXPECT_EQ(p.print({'a', 'q', K_RETURN, K_UP, K_F10, ' '}), full);
    EXPECT_EQ(headless_keys_left(), 0u);
}

namespace {
// A FIFO that nobody reads, its pipe shrunk to one page.
struct stalled_fifo {
    std::string path;
    int reader = -1;
    explicit stalled_fifo(const std::string& dir) : path(dir + "/stalled") {
        if (mkfifo(path.c_str(), 0600) != 0) std::abort();
        // Without O_NONBLOCK this open would wait for a writer. An open reading end also lets the
        // program open the FIFO for writing without waiting, so the port seems ready and stalls
        // only once the pipe is full.
        reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
        // One page of 4096 bytes is far less than the six-page document, whose 1051 cells alone
        // take over 16000 bytes.
        fcntl(reader, F_SETPIPE_SZ, 4096);
    }
    ~stalled_fifo() { close(reader); }
    // The reader does not block, so an empty pipe ends the loop whether read() gives -1, with a
    // writer still there, or 0 without one.
    std::string drain() const {
        std::string got;
        char buf[4096];
        ssize_t n;
        while ((n = read(reader, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
        return got;
    }
};

// What a stalled device took of the document: without the closing
// newline, which reaches it when the pipe has room for it.
std::string document_taken(std::string got) {
    // If the device took just whole lines of the document, this cuts a CR LF that belongs to it.
    // What remains is still the document's start, so the comparisons hold.
    if (got.size() >= 2 && got.compare(got.size() - 2, 2, "\r\n") == 0) got.resize(got.size() - 2);
    return got;
}

std::chrono::steady_clock::time_point keys_from;
// Goes by the clock, not by a number of checks: the keys stay hidden until keys_from, which gives
// the printout time to fill the pipe.
bool key_ready_from_then() {
    return std::chrono::steady_clock::now() >= keys_from && real->key_ready();
}
} // namespace

TEST(EscAbort, AStalledPrinterStopsAtOnce) {
    printing whole(-200, 850);
    const std::string full = whole.print();

    printing p(-200, 850);
    stalled_fifo fifo(p.dir.path);
    std::string why;
    ASSERT_TRUE(set_port_option("LPT1=" + fifo.path, why));
    keys_after later(0);
    // Replaces the counting check that keys_after installed; its count of 0 is not used here.
    delayed.key_ready = key_ready_from_then;
    keys_from = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run([] { print_to_printer("LPT1"); }, {K_ESC}), ended::returned);
    // Nobody reads the pipe during the run, so only ESC can end the wait. The limit is generous,
    // to hold on a slow machine too.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(nwind, 0);
    EXPECT_EQ(escaped, 1);
    const std::string got = document_taken(fifo.drain());
    EXPECT_GE(got.size(), 2048u) << "the pipe was filled first";
    EXPECT_LT(got.size(), full.size());
    EXPECT_EQ(full.compare(0, got.size(), got), 0) << "what the device took is the document's start, without a gap";
}

// A printer that stalls takes data again just as ESC is pressed: the
// printout stops there all the same, and the closing newline reaches it
// (tried once, without waiting), right after the document's start.
const stalled_fifo* draining = nullptr;
std::string drained_at_esc;
// Empties the pipe just before ESC is reported, so that there is room when the program stops.
// Clearing draining makes this happen once; anything written later stays in the pipe for the test
// to read.
bool key_ready_draining_first() {
    if (!key_ready_from_then()) return false;
    if (draining) {
        drained_at_esc = draining->drain();
        draining = nullptr;
    }
    return true;
}

TEST(EscAbort, AStalledPrinterGetsTheClosingNewline) {
    printing whole(-200, 850);
    const std::string full = whole.print();

    printing p(-200, 850);
    stalled_fifo fifo(p.dir.path);
    std::string why;
    ASSERT_TRUE(set_port_option("LPT1=" + fifo.path, why));
    keys_after later(0);
    // The pointer must be set before the run. Finding it null afterwards proves that the check
    // reached the point of reporting ESC.
    draining = &fifo;
    drained_at_esc.clear();
    delayed.key_ready = key_ready_draining_first;
    keys_from = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    EXPECT_EQ(run([] { print_to_printer("LPT1"); }, {K_ESC}), ended::returned);
    EXPECT_EQ(escaped, 1);
    EXPECT_EQ(draining, nullptr) << "ESC was read while the port waited";
    EXPECT_GE(drained_at_esc.size(), 2048u) << "the pipe was filled first";
    EXPECT_EQ(full.compare(0, drained_at_esc.size(), drained_at_esc), 0) << "the document's start, without a gap";
    // There was room for more of the document by then, so finding only these two bytes shows that
    // ESC dropped the rest.
    EXPECT_EQ(fifo.drain(), "\r\n") << "then the newline alone";
}

// ESC after other keys stops a printout that waits on a stalled port as
// ESC alone does, on a device port and on a FIFO named as a file: port
// (which must not block either).
TEST(EscAbort, AStalledPortStopsAtOnceAlsoWhenOtherKeysComeFirst) {
    printing whole(-200, 850);
    const std::string full = whole.print();
    struct {
        const char* prefix;
        std::initializer_list<int16_t> keys;
    } cases[] = {
        {"", {K_ESC}},
        {"", {'a', K_F10, K_RETURN, K_ESC}},
        {"file:", {K_ESC}},
        {"file:", {' ', K_UP, 'q', K_ESC}},
    };
    for (const auto& c : cases) {
        printing p(-200, 850);
        stalled_fifo fifo(p.dir.path);
        std::string why;
        // An empty prefix maps the FIFO as a device and "file:" maps it as a file, so both ways of
        // opening and writing are made to stall.
        ASSERT_TRUE(set_port_option("LPT1=" + std::string(c.prefix) + fifo.path, why));
        SCOPED_TRACE(describe_mapping(port_map[0]) + ", " + std::to_string(c.keys.size()) + " keys");
        keys_after later(0);
        delayed.key_ready = key_ready_from_then;
        keys_from = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(run([] { print_to_printer("LPT1"); }, c.keys), ended::returned);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_EQ(nwind, 0);
        EXPECT_EQ(escaped, 1);
        // ESC is the last key in each case, so an empty queue means that the keys before it were
        // read and did not hold it back.
        EXPECT_EQ(headless_keys_left(), 0u) << "every key up to ESC consumed";
        const std::string got = document_taken(fifo.drain());
        EXPECT_GE(got.size(), 2048u) << "the pipe was filled first";
        EXPECT_LT(got.size(), full.size());
        EXPECT_EQ(full.compare(0, got.size(), got), 0) << "the document's start, without a gap";
    }
}

TEST(PrinterReady, AFifoNamedAsAFileWithoutAReaderIsNotReady) {
    printing p;
    const std::string fifo = p.dir.path + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string why;
    ASSERT_TRUE(set_port_option("LPT1=file:" + fifo, why));
    // A non-blocking open for writing fails at once on a FIFO without a reader, with the reason
    // checked below. A blocking one would wait for a reader that does not come.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(run([] { print_to_printer("LPT1"); }), ended::out_of_keys);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(cells(29, 14, 19), " Printer not ready ");
    EXPECT_NE(cells(1, 25, 50).find("/fifo): No such device or address"), std::string::npos) << cells(1, 25, 50);
    close_all_windows();
    EXPECT_EQ(run([] { print_to_printer("LPT1"); }, {'q'}), ended::returned);
    EXPECT_EQ(nwind, 0);
}

// A port's file name goes into the error window as it stands: its braces
// are shown and highlight nothing, its "@" is shown.
TEST(PortFailure, MarkupCharactersInAPortPathAreShownAsTheyAre) {
    printing p(-200, 850);
    const std::string link = p.dir.path + "/p@{x}@";
    // The link gives the failing device a name with markup characters in it: it opens normally,
    // and writing to it then fails for lack of space.
    ASSERT_EQ(symlink("/dev/full", link.c_str()), 0);
    std::string why;
    ASSERT_TRUE(set_port_option("LPT1=file:" + link, why));
    ASSERT_EQ(run([] { print_to_printer("LPT1"); }), ended::out_of_keys);
    const std::string row = cells(1, 16, 80);
    const size_t at = row.find("/p@{x}@): No space left on device");
    ASSERT_NE(at, std::string::npos) << row;
    EXPECT_NE(row.find(" Printing stopped, LPT1 ("), std::string::npos) << row;
    // Screen columns count from 1 and find() from 0. The 33 cells checked are the length of the
    // text searched for, from the slash to the end of the reason.
    const int col = static_cast<int>(at) + 1; // the row is plain ASCII there
    EXPECT_TRUE(dialog::attrs_are(col, 16, 33, BOX)) << "nothing highlighted";
    EXPECT_EQ(run([] {}, {K_RETURN}), ended::returned);
}

TEST(PortFailure, AWriteErrorNamesThePortAndEndsThePrintout) {
    printing p(-200, 850);
    std::string why;
    // /dev/full can be opened but refuses each write, so the port counts as ready and the error
    // comes up during the printout, not in the "Printer not ready" window.
    ASSERT_TRUE(set_port_option("LPT1=/dev/full", why));
    ASSERT_EQ(run([] { print_to_printer("LPT1"); }), ended::out_of_keys);
    EXPECT_NE(cells(1, 16, 80).find(" Printing stopped, LPT1 (/dev/full): No space left on device"),
              std::string::npos)
        << cells(1, 16, 80);
    EXPECT_EQ(nwind, 1) << "only the error window is left";
    EXPECT_EQ(run([] {}, {K_RETURN}), ended::returned);
}

TEST(PortFailure, MessagesAreShortenedToFitTheErrorWindow) {
    port_mapping m;
    m.kind = port_kind::file;
    m.target = "/home/someone/a/rather/deep/directory/of/printouts/lpt1.prn";
    // The number is the port's index: 0 is LPT1 and 2 is COM1. A long path loses its front, as the
    // file name at its end says more.
    const std::string text = port_message(" Cannot print to ", 0, m, "Permission denied");
    EXPECT_LE(text.size(), 75u);
    EXPECT_EQ(text.substr(0, 22), " Cannot print to LPT1 ");
    EXPECT_NE(text.find("...") , std::string::npos);
    EXPECT_NE(text.find("printouts/lpt1.prn): Permission denied"), std::string::npos) << text;
    m.target = "/dev/lp0";
    m.kind = port_kind::device;
    EXPECT_EQ(port_message(" Cannot print to ", 0, m, "No such device"), " Cannot print to LPT1 (/dev/lp0): No such device");
    // Here the mapping is short and the reason is too long, so the reason is cut at its end.
    const std::string long_reason = port_message(" Cannot print to ", 2, m, std::string(100, 'r'));
    EXPECT_EQ(long_reason.size(), 75u);
    EXPECT_EQ(long_reason.substr(long_reason.size() - 3), "...");
}

// A shortened message fills the error window's 75 characters exactly, and
// one that fits is left whole: from both sides of the limit, for the
// mapping that gives way first and for the reason after it; the message
// line's hint the same at its 50.
TEST(PortFailure, AShortenedMessageFillsItsLimitExactly) {
    port_mapping m;
    m.kind = port_kind::device;
    const std::string lead = " Cannot print to ", why = "Permission denied"; // 17 + "LPT1 (" + "): " + 17: 43
    // 75 - 43 leaves 32 characters for the path: one of 32 fits whole, while one of 33 is cut to
    // "..." and its last 29.
    const std::string fits(32, 'd'), over = "/" + std::string(32, 'e');
    m.target = fits;
    EXPECT_EQ(port_message(lead.c_str(), 0, m, why), lead + "LPT1 (" + fits + "): " + why);
    m.target = over;
    EXPECT_EQ(port_message(lead.c_str(), 0, m, why), lead + "LPT1 (..." + over.substr(over.size() - 29) + "): " + why);
    EXPECT_EQ(port_message(lead.c_str(), 0, m, why).size(), 75u);
    // The mapping keeps 12 characters; the reason gives way after it.
    m.target = "/dev/lp0";
    // Lead, port and mapping take 17 + 6 + 8 + 3 = 34 characters, which leaves 41 for the reason.
    // 41 therefore stay whole, and 42 or more become 38 and "...".
    EXPECT_EQ(port_message(lead.c_str(), 2, m, std::string(100, 'r')),
              lead + "COM1 (/dev/lp0): " + std::string(38, 'r') + "...");
    EXPECT_EQ(port_message(lead.c_str(), 2, m, std::string(41, 'r')), lead + "COM1 (/dev/lp0): " + std::string(41, 'r'));
    EXPECT_EQ(port_message(lead.c_str(), 2, m, std::string(42, 'r')),
              lead + "COM1 (/dev/lp0): " + std::string(38, 'r') + "...");
    // The hint: "LPT1 (" + where + "): " + reason within 50.
    m.target = std::string(40, 'h');
    // With a limit of 50, "LPT1 (", "): " and "Busy" take 13, so 37 are left for the path: "..."
    // and 34 characters.
    const std::string hint = port_message("", 0, m, "Busy", 50);
    EXPECT_EQ(hint, "LPT1 (..." + std::string(34, 'h') + "): Busy");
    EXPECT_EQ(hint.size(), 50u);
}
