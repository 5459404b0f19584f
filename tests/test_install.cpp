// The install: cmake --install into a staging directory (DESTDIR), the
// installed program run from another directory and after the tree is moved,
// its catalogue, manual page and bash completion in place, and the installed
// program in a root without /proc.  The Debian package: test_deb.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "chroot_run.h"
#include "cli_run.h"
#include "platform/data_dirs.h"
#include "harness.h"

namespace resitab {

using cli_test::run_script;
using cli_test::shell_quote;

TEST(Install, StagedTreeRunsFromAnywhereAndFindsItsFiles) {
    temp_dir stage(false), elsewhere(false);
    auto inst = run_script("DESTDIR=" + shell_quote(stage.path) + " cmake --install " +
                           shell_quote(RESITAB_BUILD_DIR) + " --prefix /usr");
    ASSERT_EQ(inst.status, 0) << inst.out << inst.err;
    const std::string root = stage.path + "/usr";
    for (const char* file : {"/bin/resitab", "/share/resitab/RESITAB.DAT", "/share/man/man1/resitab.1",
                             "/share/bash-completion/completions/resitab"})
        EXPECT_TRUE(std::filesystem::is_regular_file(root + file)) << file;

    // From a directory without a catalogue, with a PATH that holds none: the
    // catalogue is the one in share/resitab beside bin/.
    auto list = run_script("PATH=/usr/bin:/bin " + shell_quote(root + "/bin/resitab") + " list -f csv",
                           elsewhere.path);
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out.substr(0, 5), "code,");
    EXPECT_EQ(cli_test::count_lines(list.out), 1 + static_cast<int>(shipped_codes().size()));

    // Moved elsewhere, it still finds it.
    const std::string moved = elsewhere.path + "/opt";
    std::filesystem::rename(root, moved);
    auto again = run_script("PATH=/usr/bin:/bin " + shell_quote(moved + "/bin/resitab") + " convert P1 0C",
                            elsewhere.path);
    EXPECT_EQ(again.out, "100 ohm\n") << again.err;

    // The manual page renders and names the subcommands; the completion
    // file is sound bash and completes them.
    auto man = run_script("MANWIDTH=80 man -l " + shell_quote(moved + "/share/man/man1/resitab.1") +
                          " 2>&1 | col -b");
    EXPECT_EQ(man.status, 0);
    for (const char* text : {"resitab list", "resitab table", "resitab convert", "RESITAB.DAT",
                             "--port", "EXIT STATUS", "PageUp", "ENVIRONMENT", "NO_COLOR",
                             "XDG_CONFIG_HOME", "TERM", "LC_CTYPE", "CUPS_SERVER", "SEE ALSO",
                             "lp(1), lpstat(1), cupsd(8)"})
        EXPECT_NE(man.out.find(text), std::string::npos) << text;
    auto completion = run_script("source " + shell_quote(moved + "/share/bash-completion/completions/resitab") +
                                 "; COMP_WORDS=(resitab ta); COMP_CWORD=1; _resitab; echo \"${COMPREPLY[*]}\";"
                                 " COMP_WORDS=(resitab table P1 --f); COMP_CWORD=3; _resitab;"
                                 " echo \"${COMPREPLY[*]}\";"
                                 // an option's value is not taken for the curve
                                 " PATH=" + shell_quote(moved + "/bin") + ":$PATH;"
                                 " COMP_WORDS=(resitab convert --unit F P); COMP_CWORD=4; _resitab;"
                                 " echo \"${COMPREPLY[*]}\" | tr ' ' '\\n' | grep -c '^P'");
    const auto codes = shipped_codes();
    const auto platinum = std::count_if(codes.begin(), codes.end(), [](const std::string& code) { return code[0] == 'P'; });
    EXPECT_EQ(completion.out, "table\n--format --from --file-form --film\n" + std::to_string(platinum) + "\n")
        << completion.err;
}

// The Python package alone, into a virtual environment as the README
// installs it there (the environment as the prefix), and staged
// (DESTDIR) into RESITAB_PYTHON_DIR: its files and nothing of the
// program, and each copy imports with its own engine and its catalogue
// inside, from a folder of its own.
TEST(Install, PythonComponentInstallsAnImportablePackage) {
    temp_dir stage(false), elsewhere(false), env_dir(false);
    const std::string env = env_dir.path + "/lab";
    auto venv = run_script(std::string(RESITAB_PYTHON_ENV) + shell_quote(RESITAB_PYTHON) +
                           " -m venv --without-pip --system-site-packages " + shell_quote(env));
    ASSERT_EQ(venv.status, 0) << venv.out << venv.err;
    auto into_env = run_script("VIRTUAL_ENV=" + shell_quote(env) + "; cd " + shell_quote(RESITAB_SOURCE_DIR) +
                               " && cmake --install " + shell_quote(RESITAB_BUILD_DIR) +
                               " --prefix \"$VIRTUAL_ENV\" --component python");
    ASSERT_EQ(into_env.status, 0) << into_env.out << into_env.err;
    EXPECT_FALSE(std::filesystem::exists(env + "/bin/resitab")) << "the component holds the program";
    const std::string script = " -c 'import resitab; print(resitab.__file__); print(resitab.curve(\"P1\").resistance(0))'";
    auto in_env = run_script(std::string(RESITAB_PYTHON_ENV) + shell_quote(env + "/bin/python") + script, elsewhere.path);
    ASSERT_EQ(in_env.status, 0) << in_env.err;
    EXPECT_NE(in_env.out.find(env + "/lib/"), std::string::npos) << in_env.out;
    EXPECT_NE(in_env.out.find("/site-packages/resitab/__init__.py\n100.0\n"), std::string::npos) << in_env.out;

    auto inst = run_script("DESTDIR=" + shell_quote(stage.path) + " cmake --install " +
                           shell_quote(RESITAB_BUILD_DIR) + " --component python");
    ASSERT_EQ(inst.status, 0) << inst.out << inst.err;
    const std::string package = stage.path + RESITAB_PYTHON_DIR + "/resitab";
    for (const char* file : {"/__init__.py", "/__init__.pyi", "/py.typed"})
        EXPECT_TRUE(std::filesystem::is_regular_file(package + file)) << file;
    auto run = run_script("PYTHONPATH=" + shell_quote(stage.path + RESITAB_PYTHON_DIR) + " " + RESITAB_PYTHON_ENV +
                              shell_quote(RESITAB_PYTHON) + script,
                          elsewhere.path);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, package + "/__init__.py\n100.0\n");
}

// A minimal chroot has no /proc, so the program cannot tell where its
// executable is: it finds its catalogue in the data directory it was
// configured for.
TEST(Install, WithoutProcTheConfiguredDataDirectoryHoldsTheCatalogue) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer's runtime needs /proc; the plain build runs this test";
#endif
    temp_dir root(false);
    auto inst = run_script("DESTDIR=" + shell_quote(root.path) + " cmake --install " + shell_quote(RESITAB_BUILD_DIR));
    ASSERT_EQ(inst.status, 0) << inst.out << inst.err;
    const std::string data = RESITAB_INSTALLED_DATA_DIR;
    const std::string prefix = data.substr(0, data.rfind("/share/resitab"));
    const std::string exe = prefix + "/bin/resitab";
    ASSERT_TRUE(std::filesystem::is_regular_file(root.path + data + "/RESITAB.DAT")) << data;
    ASSERT_EQ(cli_test::copy_libraries_into(root.path, exe), "");
    ASSERT_FALSE(std::filesystem::exists(root.path + "/proc"));
    std::string why;
    if (!cli_test::can_chroot(root.path, exe, why)) {
        if (cli_test::skip_chroot()) GTEST_SKIP() << why;
        FAIL() << why;
    }
    auto list = run_script(cli_test::in_root(root.path, exe + " list -f csv"));
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(cli_test::count_lines(list.out), 1 + static_cast<int>(shipped_codes().size())) << list.out;
    auto convert = run_script(cli_test::in_root(root.path, exe + " convert P10 0C"));
    EXPECT_EQ(convert.out, "1000 ohm\n") << convert.err;

    // Without that copy there is none to find (so the one above was it).
    std::filesystem::remove(root.path + data + "/RESITAB.DAT");
    auto none = run_script(cli_test::in_root(root.path, exe + " list"));
    EXPECT_NE(none.status, 0);
    EXPECT_NE(none.err.find("RESITAB.DAT"), std::string::npos) << none.err;
}

} // namespace resitab
