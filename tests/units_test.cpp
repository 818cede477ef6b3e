// Units: which file a unit uses, how records become bytes, reading back,
// stepping back, and the error reports that end a run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <tuple>

#include "common/mathfn.h"
#include "common/output_set.h"
#include "common/record_sink.h"
#include "common/units.h"
#include "tests/support/errors.h"
#include "tests/support/run_program.h"

namespace {

using namespace testing_support;
using rt::Units;

// Each test works in a fresh folder of its own.
class InFolder : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = fs::current_path();
        fs::current_path(tmp_.path());
    }
    // Runs before the members are destroyed, so the temporary folder is no longer the current one
    // when tmp_ goes.
    void TearDown() override { fs::current_path(old_); }
    TempDir tmp_{"units"};
    fs::path old_;
};

constexpr rt::Format kLine{"(A)"};
// The slash ends a record, so a single write with this format gives two records, A and 0B.
constexpr rt::Format kTwo{"('A'/'0B')"};

using UnitFiles = InFolder;

TEST_F(UnitFiles, RecordsEndInCrLfAndDefaultNamesAreFortN) {
    Units io("T");
    // Unit 11 was never opened; its first write is what creates fort11. The 0 that starts the
    // second record of kTwo stays in the file as it is, because column one has a meaning on unit 6
    // and not here.
    io.write(11, kLine, {" one"});
    io.write(11, kTwo);
    EXPECT_EQ(io.stop(0), 0);
    EXPECT_EQ(read_file("fort11"), " one\r\nA\r\n0B\r\n");
}

TEST_F(UnitFiles, UnitSixTakesColumnOneAsCarriageControl) {
    Units io("T");
    io.open_output(6, "SUMMARY");
    // Column one is taken off and turned into what goes ahead of the text: 1 a form feed and
    // return, a blank one line end, 0 two, + a bare return that prints over the line before. An
    // empty record and an unknown character such as X count as a blank. As line ends come first,
    // the stop has to add the one that closes the last line.
    for (const char* r : {"1TOP", " plain", "0double", "+over", "", "Xother"}) io.write(6, kLine, {r});
    EXPECT_EQ(io.stop(0), 0);
    EXPECT_EQ(read_file("SUMMARY"), std::string("\f\rTOP") + "\r\nplain" + "\r\n\r\ndouble" + "\rover" + "\r\n" +
                                        "\r\nother" + "\r\n");
}

TEST_F(UnitFiles, UnitSixWithNothingWrittenGetsNoLineEnd) {
    Units io("T");
    io.open_output(6, "SUMMARY");
    EXPECT_EQ(io.stop(0), 0);
    EXPECT_EQ(read_file("SUMMARY"), "");
}

TEST_F(UnitFiles, AnOutputHoldsOnlyThisRunsRecordsWhetherTheRunEndsWellOrFails) {
    struct Case {
        const char* what;
        std::string earlier;  // the file before the run
        bool fails;           // the run ends with an error instead of a stop
    };
    // The longer earlier file would leave a tail of o's behind the new record if it were
    // overwritten without being cut. A failing run that has written a record still puts it in
    // place, as a stop does; the two differ in the status, 1 against 0.
    for (const Case& c : {Case{"shorter, stop", "old contents\r\n", false},
                          Case{"longer, stop", std::string(100000, 'o'), false},
                          Case{"shorter, failure", "old contents\r\n", true},
                          Case{"longer, failure", std::string(100000, 'o'), true}}) {
        write_file("OUT", c.earlier);
        Units io("T");
        io.open_output(16, "OUT");
        io.write(16, kLine, {"new"});
        EXPECT_EQ(c.fails ? io.fail(rt::RunError("T: stopped")) : io.stop(0), c.fails ? 1 : 0) << c.what;
        EXPECT_EQ(read_file("OUT"), "new\r\n") << c.what;
    }
}

TEST_F(UnitFiles, AnOutputIsWrittenAsideAndPutInPlaceAtTheEnd) {
    write_file("OUT", "earlier\r\n");
    // Owner-only permissions stand out from the usual ones for a new file, so the check after the
    // stop can tell that the replacement took over those of the old file.
    fs::permissions("OUT", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directory("elsewhere");
    write_file("elsewhere/plot", "earlier plot\r\n");
    fs::create_symlink("elsewhere/plot", "fort4");
    Units io("T");
    io.open_output(16, "OUT");
    io.write(16, kLine, {"new"});
    // Unit 4 takes its default name fort4, which is the link. The file growing aside therefore
    // lies next to the link's target, as elsewhere/plot.lock, and not next to the link.
    io.write(4, kLine, {"new plot"});
    // Until the run ends the old files stand, and the new ones grow aside.
    EXPECT_EQ(read_file("OUT"), "earlier\r\n");
    EXPECT_TRUE(fs::exists("OUT.lock"));
    EXPECT_TRUE(fs::exists("elsewhere/plot.lock"));
    EXPECT_EQ(io.stop(0), 0);
    EXPECT_EQ(read_file("OUT"), "new\r\n");
    EXPECT_EQ(fs::status("OUT").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // The link stays a link, and its file is replaced.
    EXPECT_TRUE(fs::is_symlink("fort4"));
    EXPECT_EQ(read_file("elsewhere/plot"), "new plot\r\n");
    EXPECT_FALSE(fs::exists("OUT.lock"));
    EXPECT_FALSE(fs::exists("elsewhere/plot.lock"));
    // Both carry the time the run ended.
    EXPECT_EQ(fs::last_write_time("OUT"), fs::last_write_time("elsewhere/plot"));
}

TEST_F(UnitFiles, ARunThatFailsBeforeItsFirstRecordChangesNothing) {
    write_file("SUMMARY", "earlier\r\n");
    Units io("T");
    io.open_output(6, "SUMMARY");
    // With no record written, a failure keeps the earlier file, whereas the failing cases above
    // had written one and replaced it. The lock file has to go in either case.
    EXPECT_EQ(io.fail(rt::RunError("T: stopped")), 1);
    EXPECT_EQ(read_file("SUMMARY"), "earlier\r\n");
    EXPECT_FALSE(fs::exists("SUMMARY.lock"));
}

TEST_F(UnitFiles, EnvironmentRedirectsByNameWithoutRegardToCase) {
    fs::create_directory("elsewhere");
    // The name differs in case from SUMMARY, and the blanks ahead of the path are dropped. FORT12
    // does the same for a unit that is never opened by name, through its default name fort12.
    setenv("summary", "   elsewhere/s.txt", 1);
    setenv("FORT12", "elsewhere/twelve", 1);
    {
        Units io("T");
        io.open_output(6, "SUMMARY");
        io.write(6, kLine, {" x"});
        io.write(12, kLine, {"y"});
        io.stop(0);
    }
    // The environment belongs to the whole process, so a variable left set would redirect the
    // files of later tests.
    unsetenv("summary");
    unsetenv("FORT12");
    EXPECT_EQ(read_file("elsewhere/s.txt"), "\r\nx\r\n");
    EXPECT_EQ(read_file("elsewhere/twelve"), "y\r\n");
    EXPECT_FALSE(fs::exists("SUMMARY"));
    EXPECT_FALSE(fs::exists("fort12"));
}

TEST_F(UnitFiles, AnExactNameWinsOverOneThatDiffersInCase) {
    // Both variables match fort3 once case is ignored, so the answer shows which is preferred.
    // With Fort3 gone, a request for FORT3 still finds fort3 by ignoring case, and with neither
    // set the default name itself comes back.
    setenv("Fort3", "wrong", 1);
    setenv("fort3", "right", 1);
    const rt::FilePlaces none;
    EXPECT_EQ(rt::place_of(none, 3, {}, false), "right");
    unsetenv("Fort3");
    EXPECT_EQ(rt::place_of(none, 3, "FORT3", false), "right");
    unsetenv("fort3");
    EXPECT_EQ(rt::place_of(none, 3, {}, false), "fort3");
}

using Reading = InFolder;

constexpr rt::Format kA8{"(A8)"};

TEST_F(Reading, LineEndsOfEitherKindAndALastLineWithoutOne) {
    // One line end of each kind, then a last line with none. That last line still counts as a
    // record, and no empty fourth one follows it: the fourth read reports the end and leaves the
    // record number at 3.
    write_file("fort2", "one\r\ntwo\nthree");
    Units io("T");
    rt::Chars<8> a, b, c, d;
    ASSERT_TRUE(io.read_or_end(2, kA8, {a}, "a"));
    ASSERT_TRUE(io.read_or_end(2, kA8, {b}, "b"));
    ASSERT_TRUE(io.read_or_end(2, kA8, {c}, "c"));
    EXPECT_FALSE(io.read_or_end(2, kA8, {d}, "d"));
    // An A8 field shorter than eight characters is filled with blanks on the right, so three
    // letters are followed by five blanks.
    EXPECT_EQ(a.view(), "one     ");
    EXPECT_EQ(b.view(), "two     ");
    EXPECT_EQ(c.view(), "three   ");
    EXPECT_EQ(io.record_number(2), 3);
}

TEST_F(Reading, ErrorReportsNameFileRecordFieldAndWhatWasFound) {
    write_file("fort2", "TITLE\r\n   abc\r\n");
    Units io("TAVO30");
    io.open_input(2, {}, "problem file");
    rt::Chars<60> t;
    io.read(2, rt::Format("(A60)"), {t}, "PTITLE");
    double x = 0;
    // The record has six characters but the field covers columns 1 to 12, so the report quotes it
    // filled out with six blanks. The title took record 1, which makes this record 2.
    std::string m = error_of([&] { io.read(2, rt::Format("(F12.4)"), {x}, "TDIV"); });
    EXPECT_NE(m.find("TAVO30: problem file fort2, record 2, columns 1-12 (TDIV): expected a number in F12.4, "
                     "found \"   abc      \""),
              std::string::npos)
        << m;
    // The failed read has used up record 2, so the next one meets the end of the file instead of
    // trying the same text again.
    m = error_of([&] { io.read(2, rt::Format("(F12.4)"), {x}, "YMULT"); });
    EXPECT_NE(m.find("end of file after record 2 while reading YMULT"), std::string::npos) << m;

    write_file("fort3", "1 two\n");
    int a = 0, b = 0;
    // A list read has no fixed columns, so the report gives the place of the value in the list: 1
    // goes to a, and the second value, two, is no whole number.
    m = error_of([&] { io.read_list(3, {a, b}, "NY, NZ"); });
    EXPECT_NE(m.find("fort3, record 1, value 2 of NY, NZ: expected a whole number, found \"two\""),
              std::string::npos)
        << m;
}

TEST_F(Reading, UnreadableInputFilesAreReported) {
    Units io("RGR");
    std::string m = error_of([&] { io.open_input(1, {}, "data set"); });
    EXPECT_NE(m.find("RGR: cannot open data set fort1 for reading"), std::string::npos) << m;
    // On POSIX systems a directory can be opened for reading and fails only when it is read, so it
    // needs a check of its own to be reported this early, at the opening.
    fs::create_directory("fort2");
    m = error_of([&] { io.open_input(2, {}, "problem file"); });
    EXPECT_NE(m.find("Is a directory"), std::string::npos) << m;
    setenv("FORT4", "  no/such/folder/file", 1);
    m = error_of([&] { io.open_input(4); });
    unsetenv("FORT4");
    EXPECT_NE(m.find("(redirected to no/such/folder/file)"), std::string::npos) << m;
}

// Whether the run ends normally or by an error, the file that could not be
// completed is reported after what ended it, and each report counts as an
// error of the run.
TEST_F(Reading, AnOutputThatCannotBeWrittenEndsTheRunWithAFailure) {
    // The device /dev/full accepts being opened and refuses each write for lack of space, which
    // gives an output that fails without filling a real disk.
    const std::string full = "T: cannot write file OUT (redirected to /dev/full): No space left on device\n";
    struct End {
        std::function<int(Units&)> end;
        std::string stderr_text;
        long errors;
    };
    const End ends[] = {
        {[](Units& io) { return io.stop(0); }, full, 1},
        {[](Units& io) { return io.fail(rt::RunError("T: stopped")); }, "T: stopped\n" + full, 2},
    };
    for (const End& e : ends) {
        setenv("OUT", "/dev/full", 1);
        Units io("T");
        io.open_output(16, "OUT");
        // The place of the file is settled when the unit is opened, so the variable can go at
        // once; the report at the end still names the redirection.
        unsetenv("OUT");
        io.write(16, kLine, {"x"});
        testing::internal::CaptureStderr();
        EXPECT_EQ(e.end(io), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), e.stderr_text);
        EXPECT_EQ(io.diagnostics().errors(), e.errors);
        // A missing folder is found out as the output is opened, unlike the full device, whose
        // error is reported when the run ends.
        std::string m = error_of([&] { io.open_output(17, "no/such/folder/x"); });
        EXPECT_NE(m.find("cannot create"), std::string::npos) << m;
    }
}

// The run's one diagnostics channel: what each kind of message looks like
// on the standard error stream, and which count it raises.
using Diagnostics = InFolder;

TEST_F(Diagnostics, EachKindIsWrittenAsItStandsAndCountedAsItself) {
    using Kind = rt::Diagnostics::Kind;
    struct Case {
        std::function<void(rt::Diagnostics&)> make;
        std::string text;
        Kind kind;
    };
    const Case cases[] = {
        {[](auto& d) { d.error("T: cannot write report OUT: No space left on device"); },
         "T: cannot write report OUT: No space left on device\n", Kind::Error},
        {[](auto& d) { d.error("T: data set fort1, record 3\nT: the record before may be missing"); },
         "T: data set fort1, record 3\nT: the record before may be missing\n", Kind::Error},
        {[](auto& d) { d.warning("data set fort1, record 7: no decimal point"); },
         "T: warning: data set fort1, record 7: no decimal point\n", Kind::Warning},
        // As printf's %s would: a NUL byte from the input ends the line.
        {[](auto& d) { d.warning(std::string("file fort2, record 1: found \"a\0b\"", 34)); },
         "T: warning: file fort2, record 1: found \"a\n", Kind::Warning},
        {[](auto& d) { d.math_error("ln", -1.0L, "NaN"); },
         "math error: ln(-1): argument out of range, result NaN\n", Kind::MathError},
        {[](auto& d) { d.math_error("exp", static_cast<rt::ext>(1e308), "+Inf"); },
         "math error: exp(1e+308): argument out of range, result +Inf\n", Kind::MathError},
        {[](auto& d) { d.not_fitted("sub-problem 1, the spline of LEAFWT", "the fit failed"); },
         "T: warning: sub-problem 1, the spline of LEAFWT: not fitted: the fit failed\n", Kind::NotFitted},
        {[](auto& d) { d.not_fitted("sub-problem 2, the derived quantities", "Y was not fitted", "not computed"); },
         "T: warning: sub-problem 2, the derived quantities: not computed: Y was not fitted\n", Kind::NotFitted},
    };
    // A new Diagnostics for each case starts its counts at zero, so one message has to raise its
    // own count to 1 and leave the other three at 0. A not-fitted line also begins with T:
    // warning:, yet it must not count as a warning.
    for (const Case& c : cases) {
        rt::Diagnostics d("T");
        testing::internal::CaptureStderr();
        c.make(d);
        d.flush();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.text);
        for (Kind k : {Kind::Error, Kind::Warning, Kind::MathError, Kind::NotFitted})
            EXPECT_EQ(d.count(k), k == c.kind ? 1 : 0) << c.text;
        // The kind is recognised from the text and the program name alone, so an ordinary warning
        // with the same beginning has to be told apart from a not-fitted one.
        EXPECT_EQ(rt::Diagnostics::is_not_fitted(c.text, "T"), c.kind == Kind::NotFitted) << c.text;
    }
}

TEST_F(Diagnostics, MathFunctionsReportToTheRunInProgressAndPrintTheSameOutsideOne) {
    Units io("T");
    io.set_strict(true);
    testing::internal::CaptureStderr();
    // While run is at work its diagnostics are the current ones, which is how free functions such
    // as rt::ln, given no Units, reach its count. Each of the four calls is out of range once: two
    // have negative arguments, one overflows and one underflows.
    int status = io.run([&] {
        rt::ext r = rt::ln(-1.0L) + rt::sqrt(-4.0L) + rt::exp(1e5L) + rt::exp(-1e5L);
        (void)r;
        io.write(16, kLine, {"done"});
    });
    // Taken before the call outside the run, so that the two checks below show the count at 4 both
    // before and after it.
    const long in_run = io.diagnostics().math_errors();
    rt::ln(0.0L);  // no run: written, and counted by none
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "math error: ln(-1): argument out of range, result NaN\n"
              "math error: sqrt(-4): argument out of range, result NaN\n"
              "math error: exp(100000): argument out of range, result +Inf\n"
              "math error: exp(-100000): argument out of range, result 0\n"
              "T: the run finished with 4 math errors, which --strict makes an error\n"
              "math error: ln(0): argument out of range, result NaN\n");
    EXPECT_EQ(in_run, 4);
    EXPECT_EQ(io.diagnostics().math_errors(), 4);
    EXPECT_EQ(io.warnings(), 0);
    // Math errors are counted, and --strict makes an error of them.
    EXPECT_EQ(status, 3);
    EXPECT_EQ(rt::Diagnostics::current(), nullptr);
}

TEST_F(Diagnostics, CapturedWarningsWaitUnwrittenAndCountOnlyWhenReplayed) {
    write_file("fort2", "1\n");
    Units io("T");
    io.open_input(2, {}, "problem file");
    std::vector<std::string> held;
    testing::internal::CaptureStderr();
    // From here until the null pointer is given, warnings go into held, neither written nor
    // counted. The vector is lent by address, so it has to live as long as the capture.
    io.diagnostics().capture(&held);
    io.warn(2, "record 1: first");
    io.warn(2, "record 1: second");
    io.diagnostics().capture(nullptr);
    EXPECT_EQ(io.warnings(), 0);
    io.diagnostics().math_error("ln", -2.0L, "NaN");
    // Replaying writes and counts the held warnings now, which puts them after the math error
    // although they were made earlier. The vector keeps its two entries, and the count comes to 3
    // with the direct warning that follows.
    io.diagnostics().replay(held);
    io.warn(2, "record 1: third");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "math error: ln(-2): argument out of range, result NaN\n"
              "T: warning: problem file fort2, record 1: first\n"
              "T: warning: problem file fort2, record 1: second\n"
              "T: warning: problem file fort2, record 1: third\n");
    EXPECT_EQ(held.size(), 2u);
    EXPECT_EQ(io.warnings(), 3);
    EXPECT_EQ(io.diagnostics().math_errors(), 1);
}

// The report printers' sink: records to one report, and the same lines to
// SUMMARY and then OUT.
using Sinks = InFolder;

// A printer as the programs have them: it sees sinks, not units.
void print_heading(rt::RecordSink& summary, rt::RecordSink& out, int subproblem) {
    static constexpr rt::Format kHead{"('1SUB-PROBLEM',I3)"};
    static constexpr rt::Format kRow{"(' ',A,F8.3)"};
    rt::write_both(summary, out, kHead, {subproblem});
    out.write(kRow, {"MEAN", 1.25});
}

TEST_F(Sinks, APrinterWritesThroughUnitSinksWhatItWouldWriteToTheUnits) {
    {
        Units io("T");
        io.open_output(6, "SUMMARY");
        io.open_output(16, "OUT");
        rt::UnitSink summary(io, 6), out(io, 16);
        print_heading(summary, out, 2);
        print_heading(summary, out, 3);
        EXPECT_EQ(io.stop(0), 0);
    }
    // The 1 in column one becomes a form feed and return on unit 6 but stays a plain character in
    // OUT. No line end stands between the two headings in SUMMARY, since a record starting with 1
    // brings none.
    EXPECT_EQ(read_file("SUMMARY"), "\f\rSUB-PROBLEM  2\f\rSUB-PROBLEM  3\r\n");
    EXPECT_EQ(read_file("OUT"), "1SUB-PROBLEM  2\r\n MEAN   1.250\r\n1SUB-PROBLEM  3\r\n MEAN   1.250\r\n");
}

TEST_F(Sinks, APrinterCanBeHeldToItsRecordsWithoutAnyFile) {
    struct Records final : rt::RecordSink {
        using RecordSink::write;
        void write(const rt::Format& fmt, std::span<const rt::Item> items) override {
            // The formatter hands over one finished record at a time, and each is copied into a
            // string of its own, so a format with several records would give several lines.
            rt::format_write_in_place(fmt, items, [&](rt::RecordInPlace r) { lines.emplace_back(r.data, r.size); });
        }
        std::vector<std::string> lines;
    } summary, out;
    print_heading(summary, out, 1);
    EXPECT_EQ(summary.lines, (std::vector<std::string>{"1SUB-PROBLEM  1"}));
    EXPECT_EQ(out.lines, (std::vector<std::string>{"1SUB-PROBLEM  1", " MEAN   1.250"}));
    EXPECT_TRUE(fs::is_empty(fs::current_path()));
}

// The output set: files held aside until they are all put in place, or
// all given up.
using Outputs = InFolder;

TEST_F(Outputs, CommitPutsEveryHeldFileInPlaceAndRollbackLeavesTheOldOnes) {
    auto refuse_none = [](const struct stat&) {};
    // A commit, a rollback, and a commit of a set one of whose files (a
    // direct output on a full device) fails: that keeps the whole old set.
    struct Case {
        bool keep;
        const char* third;
        int third_error;
    };
    // The devices are written directly and cannot be held aside, so their outcome has aside false.
    // The /dev/full error is reported after a rollback too, and after a commit it makes a and b go
    // back to their old text.
    for (const Case& k : {Case{true, "/dev/null", 0}, Case{false, "/dev/full", ENOSPC}, Case{true, "/dev/full", ENOSPC}}) {
        if (!fs::exists(k.third)) continue;
        const bool kept = k.keep && k.third_error == 0;
        write_file("a", "old a");
        write_file("b", "old b");
        rt::OutFile a, b, c;
        rt::OutputSet set;
        ASSERT_EQ(a.open("a", refuse_none), rt::OutFile::Opened::Ok);
        ASSERT_EQ(b.open("b", refuse_none), rt::OutFile::Opened::Ok);
        ASSERT_EQ(c.open(k.third, refuse_none), rt::OutFile::Opened::Ok);
        // Held as 16, 4, 20 on purpose out of order, so that outcomes coming back as 4, 16, 20 can
        // be due to nothing but sorting by key.
        set.hold(16, b);
        set.hold(4, a);
        set.hold(20, c);
        a.put("new a");
        b.put("new b");
        c.put("lost");
        EXPECT_EQ(read_file("a"), "old a");
        std::vector<rt::OutputSet::Outcome> outcomes = k.keep ? set.commit() : set.rollback();
        ASSERT_EQ(outcomes.size(), 3u);
        // In the order of their keys, whatever the order they were held in.
        std::vector<std::tuple<int, int, bool, bool>> got;
        for (auto& o : outcomes) got.emplace_back(o.key, o.error, o.aside, o.kept);
        EXPECT_EQ(got, (std::vector<std::tuple<int, int, bool, bool>>{
                           {4, 0, true, kept}, {16, 0, true, kept}, {20, k.third_error, false, kept}}))
            << "keep " << k.keep << ", " << k.third;
        EXPECT_EQ(read_file("a"), kept ? "new a" : "old a");
        EXPECT_EQ(read_file("b"), kept ? "new b" : "old b");
        EXPECT_FALSE(fs::exists("a.lock"));
        EXPECT_FALSE(fs::exists("b.lock"));
        EXPECT_FALSE(fs::exists(".growth-journal"));
        if (kept) {
            EXPECT_EQ(fs::last_write_time("a"), fs::last_write_time("b"));
        }
        // Ending the set, by either way, also empties it, so a second commit has no outcomes to
        // give.
        EXPECT_FALSE(set.holds(4));
        EXPECT_TRUE(set.commit().empty());  // nothing is ended twice
    }
}

TEST_F(Outputs, OneFileEndedAloneLeavesTheOthersHeld) {
    auto refuse_none = [](const struct stat&) {};
    rt::OutFile a, b;
    rt::OutputSet set;
    ASSERT_EQ(a.open("a", refuse_none), rt::OutFile::Opened::Ok);
    ASSERT_EQ(b.open("b", refuse_none), rt::OutFile::Opened::Ok);
    set.hold(1, a);
    set.hold(2, b);
    a.put("a");
    b.put("b");
    // Ends one key and puts its file in place, while b stays aside under its lock name. There was
    // no earlier b, so the final rollback has nothing to keep and must leave neither b nor b.lock.
    rt::OutputSet::Outcome o = set.end(1, true);
    EXPECT_EQ(o.key, 1);
    EXPECT_EQ(o.error, 0);
    EXPECT_TRUE(o.aside);
    EXPECT_EQ(read_file("a"), "a");
    EXPECT_FALSE(fs::exists("b"));
    EXPECT_EQ(set.end(1, true).error, 0);  // no longer held: nothing to do
    EXPECT_TRUE(set.holds(2));
    EXPECT_EQ(set.rollback().size(), 1u);
    EXPECT_FALSE(fs::exists("b"));
    EXPECT_FALSE(fs::exists("b.lock"));
}

}  // namespace
