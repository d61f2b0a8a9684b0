// `tavrello batch` over a CSV list, two folders and two git revisions: where the result
// sets go and that they are compare's own, the rows of the summary, bad rows, failing
// pairs, options handed to compare, and the largest pairs going first.

#include "test_batch_fixture.h"

#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <string>

using namespace apptest;

namespace {

// The three files of one result set. Each is the set's base with a suffix added, so base
// out/bracket gives out/bracket.Compare.BMP.
const char* const kSuffixes[] = {".Original.BMP", ".Revised.BMP", ".Compare.BMP"};

class Batch : public BatchFixture {
protected:
    // Folders A and B: a PDF that differs, an SVG that does not, a DXF only in A.
    void makeFolders() {
        // Tests that call this rely on its three items, in the order bracket, sub/gone, sub/same.
        // Only bracket and sub/same have a drawing on both sides.
        copy("examples/bracket_A.pdf", "A/bracket.pdf");
        copy("examples/bracket_B.pdf", "B/bracket.pdf");
        copy("examples/bracket_A.svg", "A/sub/same.svg");
        copy("examples/bracket_A.svg", "B/sub/same.svg");
        copy("examples/bracket_A.dxf", "A/sub/gone.dxf");
        // Neither this text file nor the PDF in the hidden folder may become an item: the tests
        // expect exactly three rows.
        write("A/notes.txt", "not a drawing");
        write("A/.hidden/x.pdf", "hidden folders are left out");
    }
};

TEST_F(Batch, FolderPairsWriteTheFilesCompareWritesByteForByte) {
    makeFolders();
    const Outcome r = batch({"A", "B", "--results", "out", "--resolution", "1", "--json"});
    // One differing pair is enough for exit code 1, even though another pair is the same.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const QJsonObject o = json(r);
    EXPECT_EQ(statuses(o), "bracket:different sub/gone:unpaired sub/same:same") << r.out;
    EXPECT_EQ(o["pairs"].toInt(), 3);
    EXPECT_EQ(o["unpaired"].toInt(), 1);
    EXPECT_EQ(o, jsonFile(at("out/batch.json"))) << "batch.json holds what --json prints";

    // The reference run: compare itself on the same two drawings at the same resolution. Here
    // --results is the start of the file names (single.Compare.BMP), while for batch it is a
    // folder. The paths are absolute because tavrello() sets no working directory.
    const Outcome single = tavrello(
        {"compare", path("A/bracket.pdf"), path("B/bracket.pdf"), "--results", path("single"), "--resolution", "1"});
    ASSERT_EQ(single.exitCode, 1) << single.err;
    for (const char* suffix : kSuffixes) {
        const std::string file = at(std::string("out/bracket") + suffix);
        ASSERT_TRUE(fs::exists(file)) << file;
        // The comparison sits inside EXPECT_TRUE, so a mismatch prints the suffix instead of two
        // whole images.
        EXPECT_TRUE(bytes(file) == bytes(at(std::string("single") + suffix))) << suffix << " differs from compare's";
        EXPECT_TRUE(fs::exists(at(std::string("out/sub/same") + suffix))) << suffix;
    }
    EXPECT_FALSE(fs::exists(at("out/sub/gone.Compare.BMP"))) << "a drawing in one folder only gets no set";
    // Rows follow the order of the bases, so row 0 is bracket and row 1, checked last, is
    // sub/gone. The folders were given as relative names, yet the row holds the absolute path.
    const QJsonObject row = o["rows"][0].toObject();
    EXPECT_EQ(row["drawing1"].toString().toStdString(), at("A/bracket.pdf"));
    EXPECT_EQ(row["width"].toInt(), 1000) << "--resolution reaches compare";
    EXPECT_GT(row["additions"].toInt(), 0);
    EXPECT_EQ(row["exit"].toInt(), 1);
    // sub/gone has no drawing in B, and the missing side is null, not an empty string.
    EXPECT_TRUE(o["rows"][1]["drawing2"].isNull());
}

// An unpaired drawing would blur this case, so it has one identical pair and nothing else. The
// summary line must also use the singular "1 pair".
TEST_F(Batch, ExitsZeroWhenNothingDiffers) {
    copy("examples/bracket_A.svg", "A/same.svg");
    copy("examples/bracket_A.svg", "B/same.svg");
    const Outcome r = batch({"A", "B", "--results", "out", "--resolution", "1"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("1 pair: 1 same, 0 different, 0 failed"), std::string::npos) << r.out;
}

TEST_F(Batch, AFileNameThatIsNotUtf8FailsItsPairAlone) {
    makeFolders();
    // A lone byte E9 followed by a dot is not valid UTF-8. The escape ends at the dot because a
    // dot is no hex digit; a letter from a to f there would be read as part of the number.
    copy("examples/bracket_A.svg", "A/caf\xe9.svg");
    copy("examples/bracket_B.svg", "B/caf\xe9.svg");
    const Outcome r = batch({"A", "B", "--results", "out", "--resolution", "1", "--json"});
    // A failed pair outweighs a differing one: bracket alone would give 1, the failure raises the
    // exit code to 2.
    EXPECT_EQ(r.exitCode, 2) << r.err;
    // The bytes EF BF BD are U+FFFD, the replacement character that stands for the bad byte, so
    // the summary stays valid JSON. The other three items keep their usual results.
    EXPECT_EQ(statuses(json(r)), "bracket:different caf\xef\xbf\xbd:failed sub/gone:unpaired sub/same:same") << r.out;
    EXPECT_NE(r.err.find("is not UTF-8 text, which batch can't hand to compare; rename it"), std::string::npos)
        << r.err;
}

TEST_F(Batch, CsvRowsTakeQuotesBlankLinesRelativePathsAndBases) {
    copy("examples/bracket_A.svg", "lists/d/a.svg");
    copy("examples/bracket_B.svg", "lists/d/b, \"new\".svg");
    copy("examples/bracket_A.bmp", "elsewhere/x.bmp");
    copy("examples/bracket_B.bmp", "elsewhere/y.bmp");
    // In order: a header row, an empty line, a quoted field with a comma, doubled quotes and
    // spaces around it, a line of spaces, a row with its own base, and a row whose base is empty.
    // Line ends are mixed on purpose for the reader: the first three are CRLF, the others LF.
    // Paths count from the list's folder, not from the working directory.
    write("lists/pairs.csv", "drawing1,drawing2,base\r\n"
                             "\r\n"
                             "d/a.svg, \"d/b, \"\"new\"\".svg\" \r\n"
                             "   \n"
                             "d/a.svg,d/a.svg,named/set\n"
                             "../elsewhere/x.bmp,../elsewhere/y.bmp,\n");
    const Outcome r = batch({"lists/pairs.csv", "--results", "out", "--resolution", "1", "--json"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // Without a base, the set is named after drawing 1 relative to the list's folder, less its
    // extension: d/a.svg gives d/a. An empty third field counts as no base.
    const QJsonObject o = json(r);
    // The drawing outside the list's folder gives its name alone.
    EXPECT_EQ(statuses(o), "d/a:different named/set:same x:different") << r.out;
    // The doubled quotes have become single ones, and the spaces outside the quotes are gone.
    EXPECT_EQ(o["rows"][0]["drawing2"].toString().toStdString(), at("lists/d/b, \"new\".svg"));
    for (const char* set : {"out/d/a", "out/named/set", "out/x"})
        EXPECT_TRUE(fs::exists(at(std::string(set) + ".Compare.BMP"))) << set;
}

TEST_F(Batch, SetsThatWouldShareANameGetTheirItemNumbers) {
    // a.pdf and a.svg would both be "a"; the suffix of the second meets a_2.pdf's
    // own name, so both of those take their number once more.
    for (const char* name : {"a.pdf", "a.svg", "a_2.pdf", "b.pdf"}) {
        // Empty files are enough, as a dry run lists the items and compares nothing.
        write(std::string("A/") + name, "");
        write(std::string("B/") + name, "");
    }
    const Outcome r = batch({"A", "B", "--results", "out", "--dry-run"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string bases;
    std::istringstream lines(r.out);
    // A line holds the item number, a tab, the base and another tab. The text between the first
    // two tabs is taken: in "1\ta_1\t" they are at 1 and 5, so 3 characters from position 2 give
    // "a_1".
    for (std::string line; std::getline(lines, line);)
        bases += line.substr(line.find('\t') + 1, line.find('\t', line.find('\t') + 1) - line.find('\t') - 1) + " ";
    // Items 1 to 3 start as a, a, a_2. The first round gives a_1, a_2, a_2; the second turns the
    // two equal names into a_2_2 and a_2_3. b shares its name with nobody and keeps it.
    EXPECT_EQ(bases, "a_1 a_2_2 a_2_3 b ");
}

TEST_F(Batch, BadRowsAreReportedWithTheirLinesAndNothingRuns) {
    copy("examples/bracket_A.svg", "a.svg");
    struct Case {
        const char* csv;
        const char* message;
    };
    const Case cases[] = {
        {"a.svg,a.svg\na.svg\n", "line 2: expected drawing1,drawing2[,base], got 1 field"},
        {"a.svg,a.svg,x,y\n", "line 1: expected drawing1,drawing2[,base], got 4 fields"},
        {"\n\na.svg,,x\n", "line 3: the path of drawing 2 is empty"},
        {"\"multi\nline.svg\",a.svg\na.svg,\"open\n", "line 3: a quoted field is not closed"},
        {"a.svg,\"a.svg\"x\n", "line 1: text after the closing quote of a field"},
        {"a.svg,a.svg,../up\n", "line 1: the base '../up' must be a relative path inside the results folder"},
        {"a.svg,a.svg,/abs\n", "line 1: the base '/abs' must be a relative path"},
        {"a.svg,a.svg,s\na.svg,a.svg,./s\n", "line 2: the result set 's' is also that of line 1"},
    };
    for (const Case& c : cases) {
        // Each case overwrites the same list, so the text before the line number in the message is
        // the same for all of them.
        write("bad.csv", c.csv);
        const Outcome r = batch({"bad.csv", "--results", "out"});
        EXPECT_EQ(r.exitCode, 2) << c.csv;
        EXPECT_NE(r.err.find(at("bad.csv") + " " + c.message), std::string::npos) << c.csv << "\n" << r.err;
        // A bad row stops the batch before it creates the results folder, even when good rows come
        // before it, as in the first case.
        EXPECT_FALSE(fs::exists(at("out"))) << c.csv;
    }
}

TEST_F(Batch, AFailingPairIsNamedWithItsReasonAndTheOthersStillRun) {
    copy("examples/bracket_A.pdf", "a.pdf");
    copy("examples/bracket_B.pdf", "b.pdf");
    write("junk.pdf", "not a PDF at all");
    // Three rows with bases of their own: one that works, one whose drawing does not exist and one
    // whose drawing can't be read. A missing file fails its pair only; it is not a bad row that
    // stops the list.
    write("list.csv", "a.pdf,b.pdf,good\nmissing.pdf,b.pdf,missing\njunk.pdf,b.pdf,junk\n");
    const Outcome r = batch({"list.csv", "--results", "out", "--resolution", "1", "--jobs", "2"});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    // Each failure is named on a line of its own, with compare's reason (which names the file).
    const size_t missing = r.err.find("tavrello batch: missing: ");
    ASSERT_NE(missing, std::string::npos) << r.err;
    // Cuts out the one line that starts at `missing`, so the path has to be on that same line and
    // not somewhere else in the error output.
    EXPECT_NE(r.err.substr(missing, r.err.find('\n', missing) - missing).find(at("missing.pdf")), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("tavrello batch: junk: "), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("failed     junk: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("3 pairs: 0 same, 1 different, 2 failed"), std::string::npos) << r.out;
    for (const char* suffix : kSuffixes)
        EXPECT_TRUE(fs::exists(at(std::string("out/good") + suffix))) << suffix;
    // The rows stay in the order of the list, although two jobs may finish in another order.
    const QJsonObject o = jsonFile(at("out/batch.json"));
    EXPECT_EQ(statuses(o), "good:different missing:failed junk:failed");
    EXPECT_EQ(o["rows"][1]["exit"].toInt(), 2);
    // `error` is text for a failed pair and null for the others, so a reader can tell the two
    // apart without looking at the status.
    EXPECT_TRUE(o["rows"][1]["error"].isString());
    EXPECT_TRUE(o["rows"][0]["error"].isNull());

    // A millisecond is too short for a compare to finish, so even the good pair fails, this time
    // by the limit. The exit code is 2 as for other failures.
    const Outcome slow = batch({"list.csv", "--results", "out", "--resolution", "1", "--timeout", "0.001"});
    EXPECT_EQ(slow.exitCode, 2);
    EXPECT_NE(slow.err.find("tavrello batch: good: compare took longer than 0.001 s and was stopped"),
              std::string::npos)
        << slow.err;
    // TEMP of the batch and of the compares it starts is this folder, so anything left behind
    // would show up here.
    EXPECT_TRUE(fs::is_empty(temp.path())) << "a stopped compare's renderings are removed with the batch's folder";
}

// Rows are counted per pair of sheets, not per pair of files: two items give five rows here. Rows
// of one item share its base and item number.
TEST_F(Batch, RowsArePerSheetPairInJsonAndCsv) {
    copy("tests/data/real/pdf-schematic-two-pages/A_16n_schematic_28a305e.pdf", "A/schematic.pdf");
    copy("tests/data/real/pdf-schematic-two-pages/B_16n_schematic_48e60a4.pdf", "B/schematic.pdf");
    copy("examples/bracket_A.pdf", "A/one.pdf");
    copy("tests/data/real/pdf-schematic-two-pages/B_16n_schematic_48e60a4.pdf", "B/one.pdf");
    const Outcome r = batch({"A", "B", "--results", "out", "--resolution", "1", "--csv"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const QJsonObject o = jsonFile(at("out/batch.json"));
    // one.pdf: the bracket is like neither page of the schematic, so all three
    // sheets are unmatched; they count as differences.
    EXPECT_EQ(statuses(o), "one:unmatched one:unmatched one:unmatched schematic:different schematic:different");
    // Rows 0 to 2 belong to one.pdf, so the schematic's two pages are rows 3 and 4. Sheet indexes
    // start at 1.
    EXPECT_EQ(o["rows"][3]["index1"].toInt(), 1);
    EXPECT_EQ(o["rows"][4]["index1"].toInt(), 2);
    EXPECT_EQ(o["rows"][4]["paired_by"].toString(), "content");

    std::vector<std::string> lines;
    std::istringstream csv(r.out);
    for (std::string line; std::getline(csv, line);)
        lines.push_back(line);
    // One header line and five rows.
    ASSERT_EQ(lines.size(), 6u) << r.out;
    EXPECT_EQ(lines[0],
              "item,drawing1,drawing2,base,exit,status,error,seconds,sheet1,sheet2,index1,index2,paired_by,width,"
              "height,additions,removals,blank1,blank2,tolerated_additions,tolerated_removals,"
              "ignored_additions,ignored_removals,shift_px,regions,files");
    // rfind with position 0 tests how the line starts. The line begins with item 2 although it is
    // the fifth row. The prefix stops after the empty error field, because the seconds that follow
    // change from run to run.
    EXPECT_EQ(
        lines[5].rfind("2," + at("A/schematic.pdf") + "," + at("B/schematic.pdf") + ",schematic,1,different,,", 0), 0u)
        << lines[5];
    EXPECT_NE(lines[5].find(",Sheet2,Sheet2,2,2,content,1000,750,"), std::string::npos) << lines[5];
    std::vector<std::string> fields;
    // A plain split at commas, without regard to quotes. It holds as long as no earlier field has
    // a comma in it. Counting from 0 by the header, seconds is field 7.
    std::istringstream row(lines[5]);
    for (std::string f; std::getline(row, f, ',');)
        fields.push_back(f);
    ASSERT_GT(fields.size(), 7u);
    EXPECT_GT(std::stod(fields[7]), 0.0) << "seconds, with their fraction: " << fields[7];

    // The bracket has no second sheet, so its pair fails, while the schematic shrinks to the one
    // row of sheet 2. A separate results folder keeps the first run's files apart.
    const Outcome sheet = batch({"A", "B", "--results", "out2", "--resolution", "1", "--sheet", "2", "--json"});
    EXPECT_EQ(statuses(json(sheet)), "one:failed schematic:different") << "--sheet reaches compare\n" << sheet.out;
}

TEST_F(Batch, CompareOptionsReachEveryPair) {
    makeFolders();
    // --tolerance takes a value and --align none, as compare's --help says; --png
    // and --report become a file per pair.
    const Outcome r = batch({"A", "B", "--results", "out", "--resolution", "1", "--tolerance", "1", "--align",
                             "--ignore", "0,0,1,1", "--ignore=2,2,3,3", "--png", "--report", "--exit-zero", "--json"});
    // bracket still differs and its row says so; only the exit code changes.
    EXPECT_EQ(r.exitCode, 0) << "--exit-zero: differences exit 0\n" << r.err;
    const QJsonObject o = json(r);
    EXPECT_EQ(statuses(o), "bracket:different sub/gone:unpaired sub/same:same") << r.out;
    // This count is above 0 only if the tolerance was applied, so it shows that the value 1 went
    // to --tolerance and wasn't lost among the options after it.
    EXPECT_GT(o["rows"][0]["tolerated_additions"].toInt(), 0) << "--tolerance 1 reaches compare";
    EXPECT_TRUE(o["rows"][0]["regions"].isArray()) << "compare's fields of the pair are in its row";
    for (const char* file : {"out/bracket.png", "out/bracket.pdf", "out/sub/same.png"})
        EXPECT_TRUE(fs::exists(at(file))) << file;

    // One file name for all pairs would make each pair overwrite the last one's picture, so a
    // value is an error here, although the bare option is accepted above.
    const Outcome named = batch({"A", "B", "--results", "out", "--png=x.png"});
    EXPECT_EQ(named.exitCode, 2);
    EXPECT_NE(named.err.find("--png takes no value: each pair writes its own, DIR/<base>.png"), std::string::npos)
        << named.err;
}

TEST_F(Batch, OptionsThatCannotWorkPerPairAreRefused) {
    makeFolders();
    struct Case {
        QStringList args;
        const char* message;
    };
    // Each entry is added to a command that works without it, so the message can only come from
    // the added options. In the last one the second --results replaces the first, and A/ must be
    // recognised as folder A despite its trailing slash.
    const Case cases[] = {
        {{"--renderings", "r"}, "each pair renders into a private folder of its own"},
        {{"--show"}, "a batch runs without windows"},
        {{"--no-such-option"}, "unknown option '--no-such-option' (neither batch nor compare has it)"},
        {{"--jobs", "0"}, "--jobs wants a whole number from 1 to 1024, got '0'"},
        {{"--shard", "3/2"}, "--shard wants K/N with 1 <= K <= N, got '3/2'"},
        {{"--json", "--csv"}, "--json and --csv both print the summary; choose one"},
        {{"--results", "A/"}, "is one of the folders compared; give another"},
    };
    for (const Case& c : cases) {
        const Outcome r = batch(QStringList{"A", "B", "--results", "out"} + c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args.join(' ').toStdString();
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // Checked once after all cases: none of the refused commands may have created the results
    // folder.
    EXPECT_FALSE(fs::exists(at("out")));
}

TEST_F(Batch, AProgressBarOnATerminalOnly) {
    if (QStandardPaths::findExecutable("script").isEmpty())
        GTEST_SKIP() << "script (bsdutils), which gives a command a terminal, is not installed";
    makeFolders();
    // Gives the bar a failure to count. Three pairs are then compared: bracket, broken and
    // sub/same. sub/gone has no partner and isn't in the bar's total.
    write("A/broken.pdf", "not a PDF");
    write("B/broken.pdf", "not a PDF");
    const std::string line = std::string(TAVRELLO_EXE) + " batch A B --results out --resolution 1 --jobs 1";
    // script runs the command on a pseudo-terminal: q drops its own messages, e passes on the
    // command's exit code, c takes the command. Standard output and standard error both go to that
    // terminal, so all the checks below read tty.out.
    const Outcome tty = runIn("script", {"-qec", QString::fromStdString(line), "/dev/null"});
    EXPECT_EQ(tty.exitCode, 2) << tty.out;
    EXPECT_NE(tty.out.find("\r[........................] 0/3 pairs, 0 failed, --:-- left"), std::string::npos)
        << tty.out;
    EXPECT_NE(tty.out.find("\r[########################] 3/3 pairs, 1 failed, 0:00 left"), std::string::npos)
        << tty.out;
    // The carriage return and the escape sequence that erases to the end of the line clear the bar
    // first; otherwise the failure would be written over its remains.
    EXPECT_NE(tty.out.find("\r\x1b[Ktavrello batch: broken: "), std::string::npos) << "a failure on a line of its own";

    // Here standard error is a pipe. The bar writes "pairs, " with a comma, which the closing
    // summary ("3 pairs: ...") does not, so that text is a sign of the bar alone.
    const Outcome piped = batch({"A", "B", "--results", "out", "--resolution", "1"});
    EXPECT_EQ(piped.err.find("pairs, "), std::string::npos) << piped.err;
}

TEST_F(Batch, StoppedBySigtermItSaysWhatRanAndLeavesNoRenderings) {
    // Twelve equal pairs with one job leave plenty of work undone when the signal arrives. Names
    // sort as text: p0, p1, p10, p11, p2 and so on up to p9, so p1 is the second item and p9 the
    // last.
    for (int i = 0; i < 12; ++i) {
        copy("examples/bracket_A.pdf", "A/p" + std::to_string(i) + ".pdf");
        copy("examples/bracket_B.pdf", "B/p" + std::to_string(i) + ".pdf");
    }
    // Started by hand because batch() returns only when the child has ended, and this one must be
    // signalled while it runs. finish() deletes the object.
    auto* p = new QProcess;
    p->setProcessEnvironment(environment());
    p->setWorkingDirectory(QString::fromStdString(work.path().string()));
    p->start(TAVRELLO_EXE, {"batch", "A", "B", "--results", "out", "--resolution", "1", "--jobs", "1"});
    // Once the second set is there, the first pair's compare has ended (one job) and
    // the batch is in the middle of its pairs.
    for (int waited = 0; waited < 20000 && !fs::exists(at("out/p1.Compare.BMP")); waited += 2)
        QThread::msleep(2);
    p->terminate();
    const Outcome r = finish(p);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("tavrello batch: stopping (Terminated)"), std::string::npos) << r.err;
    // A stopped batch still writes its summary, with a row for each of the 12 pairs: finished ones
    // keep their result, and those not started carry an error.
    const QJsonObject o = jsonFile(at("out/batch.json"));
    EXPECT_EQ(o["pairs"].toInt(), 12);
    EXPECT_EQ(o["rows"][0]["status"].toString(), "different");
    EXPECT_EQ(o["rows"][11]["error"].toString(), "not compared: the batch was stopped");
    EXPECT_TRUE(fs::is_empty(temp.path())) << "the renderings of the stopped compare are gone";
}

TEST_F(Batch, TheLargestPairsStartFirst) {
    // With one job the pairs run one after another, so the result sets' times show
    // the order: the BMP pair is the largest, the SVG pair the smallest.
    copy("examples/bracket_A.pdf", "A/a.pdf");
    copy("examples/bracket_B.pdf", "B/a.pdf");
    copy("examples/bracket_A.bmp", "A/b.bmp");
    copy("examples/bracket_B.bmp", "B/b.bmp");
    copy("examples/bracket_A.svg", "A/c.svg");
    copy("examples/bracket_B.svg", "B/c.svg");
    const Outcome r = batch({"A", "B", "--results", "out", "--resolution", "1", "--jobs", "1"});
    ASSERT_EQ(r.exitCode, 1) << r.err;
    // Pairs sort by time first, with the name carried along. Equal times would fall back to the
    // name and put a before b, so the check needs file times finer than the run of one pair.
    std::vector<std::pair<fs::file_time_type, std::string>> written;
    for (const char* set : {"a", "b", "c"})
        written.emplace_back(fs::last_write_time(at(std::string("out/") + set + ".Compare.BMP")), set);
    std::sort(written.begin(), written.end());
    // Input order is a, b, c, so "bac" can only come from starting by size.
    EXPECT_EQ(written[0].second + written[1].second + written[2].second, "bac");
    EXPECT_EQ(jsonFile(at("out/batch.json"))["rows"][0]["base"].toString(), "a") << "rows stay in input order";
}

TEST_F(Batch, GitRevisionsGiveTheDrawingsThatChanged) {
    if (QStandardPaths::findExecutable("git").isEmpty())
        GTEST_SKIP() << "git is not installed";
    const std::string repo = at("repo");
    fs::create_directories(repo);
    // Runs git in the repository with a name and e-mail on the command line, as a commit needs
    // them and HOME is the fixture's own folder. A failed ASSERT leaves only this lambda, so the
    // test itself carries on with the next command.
    const auto git = [&](const QStringList& args) {
        const Outcome r = runIn("git", QStringList{"-c", "user.name=t", "-c", "user.email=t@t"} + args, repo);
        ASSERT_EQ(r.exitCode, 0) << args.join(' ').toStdString() << "\n" << r.err;
    };
    git({"init", "-q"});
    copy("examples/bracket_A.pdf", "repo/draw/part.pdf");
    copy("examples/bracket_A.svg", "repo/draw/kept.svg");
    copy("examples/bracket_A.dxf", "repo/draw/old.dxf");
    copy("examples/bracket_A.dxf", "repo/other/outside.dxf");
    git({"add", "."});
    git({"commit", "-qm", "one"});
    // The second commit changes part and outside, adds added.svg and a text file, and removes old.
    // kept.svg stays as it was. Of these only part, added and old may become items: outside.dxf is
    // not under draw/, and readme.txt is no drawing.
    copy("examples/bracket_B.pdf", "repo/draw/part.pdf");
    copy("examples/bracket_B.dxf", "repo/other/outside.dxf");
    copy("examples/bracket_B.svg", "repo/draw/new/added.svg");
    write("repo/draw/readme.txt", "not a drawing");
    git({"rm", "-q", "draw/old.dxf"});
    git({"add", "."});
    git({"commit", "-qm", "two"});

    // From a folder inside the work tree, limited to draw/: paths are the work tree's.
    const Outcome r = batch({"--git", "HEAD~1", "HEAD", ".", "--results", path("out"), "--resolution", "1", "--json"},
                            repo + "/draw");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const QJsonObject o = json(r);
    EXPECT_EQ(statuses(o), "draw/new/added:unpaired draw/old:unpaired draw/part:different") << r.out;
    // A drawing from git is named by revision and path. The added file exists only in the newer
    // revision and so is drawing 2; the removed one exists only in the older and is drawing 1.
    EXPECT_EQ(o["rows"][0]["drawing2"].toString(), "HEAD:draw/new/added.svg");
    EXPECT_EQ(o["rows"][1]["drawing1"].toString(), "HEAD~1:draw/old.dxf");
    EXPECT_TRUE(fs::exists(at("out/draw/part.Compare.BMP")));
    EXPECT_TRUE(fs::is_empty(temp.path())) << "the drawings taken out of git are removed";

    // The commands that fail start in other folders: this one at the root of the repository, with
    // a word that names no revision, and the next in TEMP, which lies outside the repository.
    const Outcome notRev = batch({"--git", "HEAD~1", "nonsense", "--results", path("out")}, repo);
    EXPECT_EQ(notRev.exitCode, 2);
    EXPECT_NE(notRev.err.find("'nonsense' is not a revision of " + repo), std::string::npos) << notRev.err;
    const Outcome notRepo = batch({"--git", "HEAD~1", "HEAD", "--results", path("out")}, temp.path().string());
    EXPECT_EQ(notRepo.exitCode, 2);
    EXPECT_NE(notRepo.err.find("--git needs a git work tree"), std::string::npos) << notRepo.err;
}

} // namespace
