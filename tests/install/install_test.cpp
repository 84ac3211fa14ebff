// The installed layout, the manual pages against the programs themselves,
// and the systemd user units, checked with the real tools (cmake --install,
// man, systemd-analyze).
#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/scratch_dir.h"

namespace kestra {
namespace {

namespace fs = std::filesystem;
using testsupport::quoted;
using testsupport::read_file;
using testsupport::run_program;
using testsupport::run_shell_in;
using testsupport::RunResult;
using testsupport::write_file;

// Every installed program and its file in the build tree.
std::map<std::string, std::string> programs() {
    std::map<std::string, std::string> files;
    std::stringstream list(KESTRA_PROGRAM_FILES);
    std::string item;
    while (std::getline(list, item, '|')) {
        size_t eq = item.find('=');
        files[item.substr(0, eq)] = item.substr(eq + 1);
    }
    return files;
}

std::string page_file(const std::string& name) {
    return std::string(KESTRA_BINARY_DIR) + "/man/" + name + ".1";
}

bool have(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream s(text);
    std::string line;
    while (std::getline(s, line)) lines.push_back(line);
    return lines;
}

std::string trimmed(const std::string& s) {
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// A manual page as man shows it, plain text, 80 columns wide.
struct Page {
    std::vector<std::string> lines;

    // The lines of one section (between its heading and the next).
    std::vector<std::string> section(const std::string& heading) const {
        std::vector<std::string> out;
        bool in = false;
        for (const auto& l : lines) {
            if (!l.empty() && l[0] != ' ') {
                in = l == heading;
                continue;
            }
            if (in) out.push_back(l);
        }
        return out;
    }
    // The item tags of a section: its lines indented by exactly 7 columns
    // whose next line, the item's text, is indented further.
    std::vector<std::string> tags(const std::string& heading) const {
        std::vector<std::string> out;
        const std::vector<std::string> body = section(heading);
        auto indent = [](const std::string& l) { return l.find_first_not_of(' '); };
        for (size_t i = 0; i + 1 < body.size(); ++i)
            if (indent(body[i]) == 7 && indent(body[i + 1]) != std::string::npos &&
                indent(body[i + 1]) > 7)
                out.push_back(body[i].substr(7));
        return out;
    }
};

Page rendered(const std::string& name, const fs::path& dir) {
    RunResult r = run_shell_in(dir, "MANWIDTH=80 man -l " + quoted(page_file(name)), "");
    EXPECT_EQ(r.status, 0) << r.err;
    return Page{lines_of(r.out)};
}

std::set<std::string> matches(const std::vector<std::string>& lines, const std::regex& re) {
    std::set<std::string> found;
    for (const auto& l : lines)
        for (std::sregex_iterator i(l.begin(), l.end(), re), end; i != end; ++i)
            found.insert(i->str());
    return found;
}

std::string joined(const std::set<std::string>& s) {
    std::string out;
    for (const auto& x : s) out += x + " ";
    return out;
}

class ManPageTest : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        if (!have("man"))
            GTEST_FAIL() << "man is not installed (sh scripts/install-deps.sh --test)";
        dir_ = testsupport::scratch_dir("kestra-man-");
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

// man's own check of the page (groff's warnings included) finds nothing,
// and the page has the sections every page needs.
TEST_P(ManPageTest, ManFindsNoFaultAndTheSectionsAreThere) {
    RunResult r = run_shell_in(
        dir_, "man --warnings -l " + quoted(page_file(GetParam())) + " >/dev/null", "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    Page page = rendered(GetParam(), dir_);
    for (const char* heading : {"NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "SEE ALSO"})
        EXPECT_FALSE(page.section(heading).empty()) << heading;
    ASSERT_FALSE(page.section("NAME").empty());
    EXPECT_EQ(trimmed(page.section("NAME")[0]).rfind(GetParam() + " - ", 0), 0u);
}

// Every page: the programs' and the region kit script's.
std::vector<std::string> page_names() {
    std::vector<std::string> names;
    for (const auto& [name, file] : programs()) names.push_back(name);
    names.push_back("kestra-kit");
    return names;
}

std::string page_name(const ::testing::TestParamInfo<std::string>& p) {
    std::string name = p.param;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryProgram, ManPageTest, ::testing::ValuesIn(page_names()), page_name);

// A program with GNU options: the options of its --help are the options of
// its page, and the statuses its help names are the page's.
TEST_F(ManPageTest, HelpAndPageListTheSameOptionsAndStatuses) {
    const std::regex option("--[a-z][a-z-]*");
    int checked = 0;
    for (const auto& [name, file] : programs()) {
        RunResult help = run_program(file, {"--help"}, "", dir_);
        // A help on standard output, or a usage on standard error (kitgen).
        const std::string text =
            help.out.find("sage: " + name) != std::string::npos ? help.out : help.err;
        if (text.find("sage: " + name) == std::string::npos) continue;
        ++checked;
        Page page = rendered(name, dir_);
        EXPECT_EQ(joined(matches(page.tags("OPTIONS"), option)),
                  joined(matches(lines_of(text), option)))
            << name << ": page (left) and --help (right)";
        size_t at = text.find("Exit status:");
        if (at == std::string::npos) continue;
        std::string sentence = text.substr(at, text.find('.', at) - at);
        std::set<std::string> statuses = matches({sentence}, std::regex("\\b[0-9]+\\b"));
        std::set<std::string> page_statuses;
        for (const auto& t : page.tags("EXIT STATUS")) page_statuses.insert(trimmed(t));
        EXPECT_EQ(joined(page_statuses), joined(statuses)) << name;
    }
    EXPECT_GE(checked, 5);  // kdecode, pagersim, kfeed, kexport, kitgen at least
}

// The programs that print a usage text instead of a help: every line of it
// is in the page.
TEST_F(ManPageTest, UsageTextsAreInTheirPages) {
    const std::map<std::string, std::vector<std::string>> asks = {
        {"statab", {"/nonexistent/stations.txt"}}, {"ovlconv", {"HELP"}}, {"kconv22", {"?"}}};
    auto files = programs();
    for (const auto& [name, args] : asks) {
        RunResult r = run_program(files.at(name), args, "", dir_);
        size_t at = r.out.find("Usage");
        ASSERT_NE(at, std::string::npos) << name << ": " << r.out;
        std::set<std::string> page;
        for (const auto& l : rendered(name, dir_).lines) page.insert(trimmed(l));
        for (const auto& l : lines_of(r.out.substr(at))) {
            if (!trimmed(l).empty()) {
                EXPECT_TRUE(page.count(trimmed(l))) << name << ": \"" << l << "\"";
            }
        }
    }
}

// The region kit script's usage (its opening comment, printed on a wrong
// call) names the options of its page.
TEST_F(ManPageTest, TheKitScriptsUsageAndPageListTheSameOptions) {
    RunResult r = run_program(
        "/bin/sh", {std::string(KESTRA_SOURCE_DIR) + "/scripts/make-region-kit.sh"}, "", dir_);
    EXPECT_EQ(r.status, 2);
    const std::regex option("^# +-[a-z]\\b");
    std::set<std::string> usage, page;
    for (const auto& l : lines_of(r.err)) {
        std::smatch m;
        if (std::regex_search(l, m, option)) usage.insert(m.str().substr(m.str().size() - 2));
    }
    for (const auto& t : rendered("kestra-kit", dir_).tags("OPTIONS")) page.insert(t.substr(0, 2));
    EXPECT_EQ(joined(page), joined(usage)) << "page (left) and usage (right)";
    EXPECT_EQ(usage.size(), 8u) << r.err;
}

// The monitor's slash options: each one the page lists is taken by the
// program (the /V7 after it fails, so nothing starts), each letter the page
// does not list is refused.
TEST_F(ManPageTest, MonitorOptionsOfThePageAreTheProgramsOwn) {
    write_file(dir_ / "K.INI", "");
    write_file(dir_ / "k.dat", "");
    const std::map<std::string, std::string> samples = {
        {"/ARC", "/ARC"},     {"/A", "/A5"},      {"/COM", "/COM2:9600,E,7,1"},
        {"/D", "/D30"},       {"/H", "/H7"},      {"/I", "/IK.INI"},
        {"/KM", "/KM"},       {"/L", "/Lk.dat"},  {"/MSG", "/MSG"},
        {"/M", "/M3"},        {"/NOE", "/NOE"},   {"/NOA", "/NOA"},
        {"/NOC", "/NOC"},     {"/NOM", "/NOM"},   {"/NOQ", "/NOQ"},
        {"/NOFCS", "/NOFCS"}, {"/NOGA", "/NOGA"}, {"/PL", "/PL6"},
        {"/R", "/R75"},       {"/SA", "/SA10"},   {"/V", "/V12"}};
    const std::string kestra = programs().at("kestra");
    std::set<std::string> listed =
        matches(rendered("kestra", dir_).tags("OPTIONS"), std::regex("/[A-Z]+"));
    std::set<std::string> known;
    for (const auto& [token, arg] : samples) {
        known.insert(token);
        RunResult r = run_program(kestra, {arg, "/V7"}, "", dir_);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.out.find("\"/V7\": Sorry, that video mode is not supported."),
                  std::string::npos)
            << arg << ": " << r.out;
    }
    EXPECT_EQ(joined(listed), joined(known));
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        bool in_page = false;
        for (const auto& t : listed) in_page = in_page || t[1] == letter;
        if (in_page) continue;
        const std::string arg = std::string("/") + letter + "1";
        RunResult r = run_program(kestra, {arg}, "", dir_);
        EXPECT_EQ(r.status, 2) << arg;
        EXPECT_NE(r.out.find("\"" + arg + "\": Command not recognized."), std::string::npos)
            << r.out;
    }
}

// rxbuffer's arguments: each of the page's is taken, another word refused.
TEST_F(ManPageTest, RxbufferArgumentsOfThePageAreTheProgramsOwn) {
    const std::string rxbuffer = programs().at("rxbuffer");
    const std::string env = "KESTRA_RUNTIME_DIR=" + quoted((dir_ / "run").string()) + " ";
    auto run = [&](const std::string& args) {
        return run_shell_in(dir_, env + quoted(rxbuffer) + " " + args, "").status;
    };
    EXPECT_EQ(run("OFF"), 255);               // nothing to remove
    EXPECT_EQ(run("--foreground OFF"), 255);  //
    EXPECT_EQ(run("COM3"), 2);                // a port it cannot use
    EXPECT_EQ(run("BOGUS"), 1);               // not recognised
    std::string tags;
    for (const auto& t : rendered("rxbuffer", dir_).tags("OPTIONS")) tags += t + "\n";
    EXPECT_EQ(tags, "COMn, COMn:settings\nOFF\n--foreground\n");
}

// cmake --install puts every program, page, kit, credit and unit in the
// usual layout; the installed programs run from there, and the units pass
// systemd's own check.
TEST(InstallTest, EverythingInItsPlaceAndTheUnitsVerify) {
    fs::path dir = testsupport::scratch_dir("kestra-install-");
    fs::path prefix = dir / "usr";
    RunResult r = run_shell_in(dir,
                               quoted(KESTRA_CMAKE) + " --install " + quoted(KESTRA_BINARY_DIR) +
                                   " --prefix " + quoted(prefix.string()),
                               "");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const auto& [name, file] : programs()) {
        EXPECT_EQ(fs::status(prefix / "bin" / name).permissions() & fs::perms::owner_exec,
                  fs::perms::owner_exec)
            << name;
        EXPECT_TRUE(fs::is_regular_file(prefix / "share/man/man1" / (name + ".1.gz"))) << name;
    }
    EXPECT_TRUE(fs::is_regular_file(prefix / "share/kestra/demo/KESTRA.INI"));
    EXPECT_TRUE(fs::is_regular_file(prefix / "share/doc/kestra/copyright"));
    EXPECT_TRUE(fs::is_regular_file(prefix / "share/man/man1/kestra-kit.1.gz"));
    // The region kit script runs installed: its usage on a wrong call.
    RunResult kit = run_program((prefix / "bin/kestra-kit").string(), {}, "", dir);
    EXPECT_EQ(kit.status, 2);
    EXPECT_NE(kit.err.find("make-region-kit.sh"), std::string::npos) << kit.err;
    RunResult help = run_program((prefix / "bin/kdecode").string(), {"--help"}, "", dir);
    EXPECT_EQ(help.status, 0);
    // kwatch runs installed: the demo kit from share/kestra, its parts beside
    // it (the feed is down: the monitor starts on an empty list, then Quit).
    write_file(dir / "keys.txt", "<wait 1500>Q<wait 300>y");
    char run_template[] = "/tmp/kwatch-run.XXXXXX";
    ASSERT_NE(::mkdtemp(run_template), nullptr);
    RunResult watch = run_shell_in(
        dir,
        "XDG_DATA_HOME=" + quoted((dir / "data").string()) +
            " KESTRA_RUNTIME_DIR=" + quoted(run_template) +
            " KESTRA_HEADLESS=" + quoted((dir / "keys.txt").string()) + " timeout 60 " +
            testsupport::command_words((prefix / "bin/kwatch").string(),
                                       {"--kit", "demo", "--feed", "http://127.0.0.1:1/feed"}),
        "");
    fs::remove_all(run_template);
    EXPECT_EQ(watch.status, 0) << watch.err;
    EXPECT_NE(watch.err.find("kwatch: kit demo (" + (prefix / "share/kestra/demo").string() + ")"),
              std::string::npos)
        << watch.err;
    EXPECT_TRUE(fs::is_regular_file(dir / "data/kestra/demo/kestra.dat")) << watch.err;

    ASSERT_TRUE(have("systemd-analyze"))
        << "systemd-analyze is not installed (sh scripts/install-deps.sh --test)";
    fs::create_directories(dir / "run");
    fs::permissions(dir / "run", fs::perms::owner_all);
    std::string units;
    for (const char* unit : {"kestra-rxbuffer@.service", "kestra-kfeed@.service"}) {
        fs::path file = prefix / "lib/systemd/user" / unit;
        ASSERT_TRUE(fs::is_regular_file(file)) << unit;
        EXPECT_NE(read_file(file).find("ExecStart=" + (prefix / "bin").string() + "/"),
                  std::string::npos)
            << unit;
        units += " " + quoted(file.string());
    }
    // The units' documentation is looked up in the installed pages.
    RunResult verify = run_shell_in(dir,
                                    "XDG_RUNTIME_DIR=" + quoted((dir / "run").string()) +
                                        " MANPATH=" + quoted((prefix / "share/man").string()) +
                                        " systemd-analyze verify --user" + units,
                                    "");
    EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
    EXPECT_EQ(verify.err, "");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace kestra
