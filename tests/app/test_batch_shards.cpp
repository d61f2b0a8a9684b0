// `tavrello batch --shard K/N` and `--merge`: the shards of a list are disjoint and
// together the whole list, their merged summary is the summary of one whole run, and
// the recipes of docs/batch.md (GNU parallel, Slurm, Kubernetes) run as written.

#include "test_batch_fixture.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace apptest;

namespace {

// Reads dry-run lines back into items, compares summaries across runs, and runs command lines
// taken from the documentation. makeList() and expectWholeListMerged() belong together: the second
// expects exactly the list that the first writes, split into four shards under results/.
class BatchShards : public BatchFixture {
protected:
    // The item numbers and bases of --dry-run's lines.
    static std::vector<std::pair<int, std::string>> items(const Outcome& r) {
        std::vector<std::pair<int, std::string>> list;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            // The line "3\tm\t" has tabs at 1 and 3, which gives item 3 and base "m". A line that
            // doesn't start with a number makes std::stoi throw and fails the test.
            const size_t tab = line.find('\t');
            list.emplace_back(std::stoi(line.substr(0, tab)), line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1));
        }
        return list;
    }
    // The rows without what differs from run to run: `files`, which name each run's
    // own folder, and `seconds`.
    static QJsonArray rowsWithoutFiles(const QJsonObject& summary) {
        QJsonArray rows;
        for (const QJsonValue& v : summary["rows"].toArray()) {
            // toObject() gives a copy, so removing fields leaves the caller's summary whole.
            QJsonObject row = v.toObject();
            row.remove("files");
            row.remove("seconds");
            rows.append(row);
        }
        return rows;
    }
    // Four small pairs in the fixture's folder and drawings.csv listing them.
    void makeList() {
        for (const char* kind : {"svg", "bmp", "pdf"}) {
            copy(std::string("examples/bracket_A.") + kind, std::string("drawings/a.") + kind);
            copy(std::string("examples/bracket_B.") + kind, std::string("drawings/b.") + kind);
        }
        // The first three rows name no base and would all be drawings/a, so they take their item
        // numbers: drawings/a_1 to drawings/a_3. The fourth compares a file with itself under the
        // base "same".
        write("drawings.csv", "drawings/a.svg,drawings/b.svg\ndrawings/a.bmp,drawings/b.bmp\n"
                              "drawings/a.pdf,drawings/b.pdf\ndrawings/a.svg,drawings/a.svg,same\n");
    }
    // The line of docs/batch.md that holds every one of `words`, without its indent.
    static std::string docLine(const std::vector<std::string>& words) {
        // Returns the first line that matches. The tests run the text as it stands in the
        // documentation, so changing a recipe there changes what is run here.
        std::istringstream doc(bytes(sourceTree() + "/docs/batch.md"));
        for (std::string line; std::getline(doc, line);) {
            bool all = true;
            for (const std::string& w : words)
                all = all && line.find(w) != std::string::npos;
            if (all)
                return line.substr(line.find_first_not_of(' '));
        }
        // ADD_FAILURE records the failure and carries on, since an ASSERT can't be used in a
        // function that returns a value. The text returned is the shell command `false`, so the
        // caller runs something that only fails.
        ADD_FAILURE() << "docs/batch.md has no line with " << words.front();
        return "false";
    }
    // Call this after all four shards have written their summaries. The merge exits 1 because
    // three of the four pairs differ, even if the shards themselves exited 0.
    void expectWholeListMerged() {
        const Outcome merged = shell(docLine({"tavrello batch --merge", "results/all"}));
        EXPECT_EQ(merged.exitCode, 1) << merged.out << merged.err;
        const QJsonObject o = jsonFile(at("results/all/batch.json"));
        EXPECT_TRUE(o["complete"].toBool()) << merged.out;
        EXPECT_EQ(statuses(o), "drawings/a_1:different drawings/a_2:different drawings/a_3:different same:same");
        EXPECT_EQ(o["shards"].toArray().size(), 4);
    }
};

TEST_F(BatchShards, ShardsAreDisjointAndTogetherTheWholeListInSortedOrder) {
    for (const char* name : {"z.svg", "a.pdf", "B.pdf", "a-b.pdf", "a/b.pdf", "m/n/o.dxf"}) {
        write(std::string("A/") + name, "");
        write(std::string("B/") + name, "");
    }
    write("A/c.PNG", "");
    // Files are ordered by the bytes of their whole names, extension included. Capital B comes
    // before small letters, and '-', '.' and '/' follow each other in ASCII, which gives a-b.pdf,
    // a.pdf, a/b.pdf. Sorting the bases would put a before a-b. c.PNG exists only in A, but it
    // takes an item number too, and its capital extension is accepted.
    const std::vector<std::string> sorted = {"B", "a-b", "a", "a/b", "c", "m/n/o", "z"};
    const Outcome whole = batch({"A", "B", "--results", "out", "--dry-run"});
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    const auto all = items(whole);
    ASSERT_EQ(all.size(), sorted.size()) << whole.out;
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i], std::make_pair(static_cast<int>(i + 1), sorted[i]));

    // 7 is the number of items, so each shard gets one. With 9, shards 8 and 9 are empty and must
    // still exit 0.
    for (const int n : {1, 2, 3, 7, 9}) {
        std::set<int> seen;
        for (int k = 1; k <= n; ++k) {
            const std::string shard = std::to_string(k) + "/" + std::to_string(n);
            const Outcome r =
                batch({"A", "B", "--results", "out", "--dry-run", "--shard", QString::fromStdString(shard)});
            ASSERT_EQ(r.exitCode, 0) << shard << r.err;
            for (const auto& [item, base] : items(r)) {
                // Items are dealt out in turn: with n = 3, shard 1 gets items 1, 4 and 7, shard 2
                // gets 2 and 5, shard 3 gets 3 and 6. An item keeps its number from the whole
                // list.
                EXPECT_EQ((item - 1) % n + 1, k) << "item " << item << " in shard " << shard;
                EXPECT_EQ(base, sorted[static_cast<size_t>(item - 1)]) << shard;
                EXPECT_TRUE(seen.insert(item).second) << "item " << item << " in two shards of " << n;
            }
        }
        // No item was seen twice, so an equal count means that none is missing.
        EXPECT_EQ(seen.size(), sorted.size()) << "the shards of " << n << " leave items out";
    }

    // A list keeps the order of its rows.
    write("list.csv", "z.svg,z.svg\na.svg,a.svg\nm.svg,m.svg\n");
    // Shard 1 of 2 takes items 1 and 3 of three rows. Sorting would have made them a and z.
    const Outcome csv = batch({"list.csv", "--results", "out", "--dry-run", "--shard", "1/2"});
    EXPECT_EQ(items(csv), (std::vector<std::pair<int, std::string>>{{1, "z"}, {3, "m"}})) << csv.out;
    EXPECT_FALSE(fs::exists(at("out"))) << "a dry run writes nothing";
}

TEST_F(BatchShards, MergedShardsAreTheSummaryOfOneWholeRun) {
    copy("examples/bracket_A.svg", "A/differs.svg");
    copy("examples/bracket_B.svg", "B/differs.svg");
    copy("examples/bracket_A.bmp", "A/same.bmp");
    copy("examples/bracket_A.bmp", "B/same.bmp");
    copy("examples/bracket_A.dxf", "A/unpaired.dxf");
    write("A/broken.pdf", "not a PDF");
    write("B/broken.pdf", "not a PDF");
    // The run without shards is the reference. Its four items are broken, differs, same and
    // unpaired, so shard 1 of 3 holds items 1 and 4 and the others one each.
    const Outcome whole = batch({"A", "B", "--results", "whole", "--resolution", "1", "--json"});
    ASSERT_EQ(whole.exitCode, 2) << whole.err;
    for (const char* k : {"1", "2", "3"}) {
        const Outcome r =
            batch({"A", "B", "--results", QString("s") + k, "--resolution", "1", "--shard", QString(k) + "/3"});
        // The exit code depends on which items a shard holds, so any of 0, 1 and 2 is accepted.
        EXPECT_LE(r.exitCode, 2) << r.err;
    }

    // The shards are given out of order; the merged rows must still come out in item order, as the
    // next comparison shows.
    const Outcome merged = batch({"--merge", "s3", "s1", "s2", "--results", "merged", "--json"});
    EXPECT_EQ(merged.exitCode, 2) << "a failed pair of a shard fails the whole\n" << merged.err;
    const QJsonObject m = json(merged), w = json(whole);
    EXPECT_EQ(rowsWithoutFiles(m), rowsWithoutFiles(w));
    for (const char* total : {"pairs", "same", "different", "unpaired", "failed", "exit", "input"})
        EXPECT_EQ(m[total], w[total]) << total;
    EXPECT_TRUE(m["complete"].toBool());
    EXPECT_EQ(m["shards"].toArray().size(), 3);
    EXPECT_EQ(m, jsonFile(at("merged/batch.json")));

    struct Case {
        QStringList parts;
        const char* error;
    };
    // A shard may be named by its folder or by the batch.json inside it, and the second case uses
    // both for the same shard. A run without --shard counts as shard 1 of 1, so it can't be mixed
    // with shards of 3.
    const Case cases[] = {
        {{"s1", "s3"}, "shard 2 of 3 is missing"},
        {{"s1", "s2", "s3", "s2/batch.json"}, "s2/batch.json holds shard 2 of 3 again (also in s2)"},
        {{"s1", "s2", "s3", "whole"}, "whole holds shard 1 of 1, the others are shards of 3"},
    };
    for (const Case& c : cases) {
        const Outcome r = batch(QStringList{"--merge"} + c.parts);
        EXPECT_EQ(r.exitCode, 2) << c.error;
        EXPECT_NE(r.out.find(std::string("error: ") + c.error), std::string::npos) << r.out;
    }
    // C and B make a different list, with nothing in common between the two folders' names. Its
    // drawings are all unpaired, so the run exits with at most 1 and its summary can be offered to
    // the merge.
    copy("examples/bracket_A.svg", "C/other.svg");
    ASSERT_LE(batch({"C", "B", "--results", "other", "--resolution", "1"}).exitCode, 1);
    const Outcome other = batch({"--merge", "s1", "other", "--json"});
    EXPECT_EQ(other.exitCode, 2);
    EXPECT_NE(other.err.find("other is a summary of another list than s1"), std::string::npos) << other.err;
    // The merged batch.json would replace the summary of shard 2, so this is refused.
    const Outcome overShard = batch({"--merge", "s1", "s2", "s3", "--results", "s2"});
    EXPECT_EQ(overShard.exitCode, 2);
    EXPECT_NE(overShard.err.find("--results s2 is one of the folders merged"), std::string::npos) << overShard.err;
    const Outcome missing = batch({"--merge", "nowhere"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find(at("nowhere") + " is not an existing file"), std::string::npos) << missing.err;
}

TEST_F(BatchShards, GnuParallelRecipeRunsLocally) {
    if (QStandardPaths::findExecutable("parallel").isEmpty())
        GTEST_SKIP() << "GNU parallel is not installed (scripts/install-deps installs it)";
    makeList();
    std::string line = docLine({"parallel ", "--sshlogin", "tavrello batch"});
    const std::string hosts = "--sshlogin host1,host2,host3";
    // Must hold before the replacement: std::string::replace throws when its position is npos.
    ASSERT_NE(line.find(hosts), std::string::npos) << line;
    line.replace(line.find(hosts), hosts.size(), "--sshlogin :"); // this machine
    const Outcome r = shell(line);
    // parallel's exit code is the number of shards that failed, and exit 1 (pairs
    // differ) is a failure to it.
    EXPECT_LE(r.exitCode, 4) << line << "\n" << r.err;
    // parallel's exit code can't tell a differing pair from a broken run, so the real check is
    // that the merge finds all four shards.
    expectWholeListMerged();
}

TEST_F(BatchShards, SlurmAndKubernetesCommandLinesTakeTheirIndexes) {
    makeList();
    const std::string slurm = docLine({"tavrello batch", "SLURM_ARRAY_TASK_ID"});
    for (const char* id : {"1", "2", "3", "4"}) {
        // The shell fills in the variables that Slurm would set. Task numbers 1 to 4 are the shard
        // numbers as they are.
        const Outcome r = shell(slurm, {{"SLURM_ARRAY_TASK_ID", id}, {"SLURM_ARRAY_TASK_COUNT", "4"}});
        EXPECT_EQ(r.exitCode, 0) << slurm << " with task " << id << "\n" << r.err;
    }
    expectWholeListMerged();

    // Without this the merge below could read the summaries left by the Slurm shards and pass even
    // if the Kubernetes line wrote nothing.
    fs::remove_all(at("results"));
    const std::string kubernetes = docLine({"tavrello batch", "JOB_COMPLETION_INDEX"});
    // These indexes start at 0 and shards at 1, so the documented line has to add one: index 3
    // must run shard 4 of 4, or the merge would not be complete.
    for (const char* index : {"0", "1", "2", "3"}) {
        const Outcome r = shell(kubernetes, {{"JOB_COMPLETION_INDEX", index}});
        EXPECT_EQ(r.exitCode, 0) << kubernetes << " with index " << index << "\n" << r.err;
    }
    expectWholeListMerged();
}

} // namespace
