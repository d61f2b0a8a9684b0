// Result sets take their place whole: staged files, renames together, and what runs
// that are gone leave behind.

#include "engine/AtomicFile.h"
#include "engine/ResultSetCommit.h"
#include "engine/TemporaryFiles.h"

#include "support/BmpFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// A file that is missing or cannot be opened reads as an empty string, so a match with "old" or
// "new" also proves that the file is there.
std::string read(const std::string& path) {
    std::ifstream f(path);
    return std::string(std::istreambuf_iterator<char>(f), {});
}
// Replaces what the file held. The stream is a temporary that closes at the end of the statement,
// so the text is written out before the next line, such as a commit, runs.
void put(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}
// Everything in the folder, hidden files included.
size_t entries(const TempDir& dir) {
    // The iterator leaves out "." and ".." and does not descend, so a folder counts as one entry
    // whatever it holds.
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()));
}

// Each test starts from three files that say "old". Three entries is therefore the count to come
// back to, and a fourth would be a leftover temporary.
class ResultSet : public testing::Test {
protected:
    void SetUp() override {
        for (const char* suffix : {".Original.BMP", ".Revised.BMP", ".Compare.BMP"})
            put(dir.file(std::string("job") + suffix), "old");
    }
    std::string target(const char* suffix) const { return dir.file(std::string("job") + suffix); }
    TempDir dir;
};

TEST_F(ResultSet, AllFilesTakeTheirPlaceTogether) {
    {
        // The inner scope ends the set's life before the checks, so the count of entries also
        // covers what its destructor does.
        engine::ResultSetCommit set;
        for (const char* suffix : {".Original.BMP", ".Revised.BMP", ".Compare.BMP"})
            put(set.stage(target(suffix)), "new");
        EXPECT_EQ(read(target(".Compare.BMP")), "old") << "nothing changes before the commit";
        set.commit();
    }
    for (const char* suffix : {".Original.BMP", ".Revised.BMP", ".Compare.BMP"})
        EXPECT_EQ(read(target(suffix)), "new") << suffix;
    EXPECT_EQ(entries(dir), 3u) << "a staged file was left behind";
}

TEST_F(ResultSet, AFailureBeforeTheRenamesLeavesTheOldSet) {
    {
        // No commit follows: the end of this scope alone has to remove the two staged files.
        engine::ResultSetCommit set;
        put(set.stage(target(".Original.BMP")), "new");
        put(set.stage(target(".Revised.BMP")), "new");
        // The Compare file could not be written: the set is dropped uncommitted.
    }
    for (const char* suffix : {".Original.BMP", ".Revised.BMP", ".Compare.BMP"})
        EXPECT_EQ(read(target(suffix)), "old") << suffix;
    EXPECT_EQ(entries(dir), 3u);
}

TEST_F(ResultSet, ARenameThatFailsMidwayLeavesNoSetAtAll) {
    fs::remove(target(".Compare.BMP"));
    // A file cannot be renamed onto a folder, and the folder inside keeps this one from being
    // removed as an empty one. The rename of the Compare file is therefore bound to fail.
    fs::create_directories(target(".Compare.BMP") + "/in-the-way");
    engine::ResultSetCommit set;
    for (const char* suffix : {".Original.BMP", ".Revised.BMP", ".Compare.BMP"})
        put(set.stage(target(suffix)), "new");
    EXPECT_THROW(set.commit(), std::exception);
    // Neither the old nor the new text may remain here, unlike in a set that is dropped before its
    // commit.
    EXPECT_FALSE(fs::exists(target(".Original.BMP")));
    EXPECT_FALSE(fs::exists(target(".Revised.BMP")));
    // The set is still alive at this point, so the staged files must have been cleared by the
    // failing commit itself and not by the destructor.
    EXPECT_EQ(entries(dir), 1u) << "only the folder in the way is left";
}

// A file written whole beforehand (AtomicFile::keep) joins the set as if staged there:
// in place with the rest on commit, gone with the rest when the set is dropped.
TEST_F(ResultSet, FilesWrittenBeforehandAreAdoptedIntoTheSet) {
    // The AtomicFile is destroyed when the lambda returns, so the file under the returned name has
    // to outlive its writer. The 3 is the length of "new".
    const auto kept = [&](const char* suffix) {
        engine::AtomicFile file(target(suffix));
        file.write("new", 3);
        return file.keep();
    };
    {
        const std::string early = kept(".Original.BMP");
        EXPECT_TRUE(fs::exists(early)) << "keep leaves the file under its temporary name";
        EXPECT_EQ(read(target(".Original.BMP")), "old");
        engine::ResultSetCommit set;
        set.adopt(target(".Original.BMP"), early);
        set.adopt(target(".Revised.BMP"), kept(".Revised.BMP"));
        // Dropped uncommitted.
    }
    for (const char* suffix : {".Original.BMP", ".Revised.BMP"})
        EXPECT_EQ(read(target(suffix)), "old") << suffix;
    EXPECT_EQ(entries(dir), 3u) << "an adopted file was left behind";
    {
        // One adopted and one staged file share this set. The Revised file is in neither role and
        // keeps its place, so the count stays at three.
        engine::ResultSetCommit set;
        set.adopt(target(".Original.BMP"), kept(".Original.BMP"));
        put(set.stage(target(".Compare.BMP")), "new");
        set.commit();
    }
    EXPECT_EQ(read(target(".Original.BMP")), "new");
    EXPECT_EQ(read(target(".Compare.BMP")), "new");
    EXPECT_EQ(entries(dir), 3u);
}

TEST(TemporaryFiles, OnlyTheFilesOfGoneProcessesAreRemoved) {
    TempDir dir;
    // A process that has ended.
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    // Reaping the child matters: until then it is a zombie whose process id still exists.
    waitpid(gone, nullptr, 0);
    const std::string own = engine::temporaryTemplate(dir.file("a.Compare.BMP"));
    std::string ownFile = own;
    // Swaps the template's last six characters for fixed ones, as mkstemp would fill them in. The
    // name still carries the id of this running process.
    put(ownFile.replace(ownFile.size() - 6, 6, "Ab3xYz"), "writing");
    const std::string left = dir.file(".a.Original.BMP.tavrello-" + std::to_string(gone) + "-Q1w2E3");
    put(left, "left");
    const std::string notOurs = dir.file(".a.Revised.BMP.X16qE6"); // no process id: not ours to judge
    put(notOurs, "other");
    EXPECT_EQ(engine::ownerOfTemporary(fs::path(left).filename().string()), gone);
    // Zero stands for no owner: this name has no process id, and in the next one "12x" is not a
    // number.
    EXPECT_EQ(engine::ownerOfTemporary("a.Compare.BMP"), 0);
    EXPECT_EQ(engine::ownerOfTemporary(".a.tavrello-12x-abcdef"), 0);

    EXPECT_EQ(engine::removeLeftoverTemporaries(dir.path().string()), 1);
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(fs::exists(ownFile)) << "a running process's file was removed";
    EXPECT_TRUE(fs::exists(notOurs));
    // Unlike the sweep above, this call takes the files of the running process. The count of 1
    // shows that the file without a process id is passed over again.
    EXPECT_EQ(engine::removeOwnTemporaries(dir.path().string()), 1);
    EXPECT_FALSE(fs::exists(ownFile));
}

} // namespace
