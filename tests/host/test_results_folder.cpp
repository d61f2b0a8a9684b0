/*
 * Checks which folder the renderings go to: TEMP, then TMPDIR, then a folder named after the
 * user's id under /tmp, which must be a real folder of that user with mode 0700. EnvVar objects
 * set the two variables for one block and put them back. When the name under the base folder is
 * taken, a sibling with a longer name is expected, and those cases use a temporary base instead of
 * /tmp. The notice about it appears once per process, so the last test depends on no earlier call
 * having caused it.
 */
#include "host/ResultsFolder.h"
#include "support/BmpFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sets or clears an environment variable for the life of the object.
class EnvVar {
public:
    // A null value removes the variable, which differs from setting it to an empty string. The
    // name is kept as a pointer and must outlive the object; string literals do.
    EnvVar(const char* name, const char* value) : name_(name) {
        // Copied into a string at once, because the setenv below may invalidate the pointer that
        // getenv returned.
        if (const char* old = std::getenv(name))
            old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    // A variable that was not set before is removed again, not left empty.
    ~EnvVar() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(ResultsFolder, TempWinsThenTmpdirWhenTempIsEmpty) {
    {
        EnvVar temp("TEMP", "/some/temp"), tmpdir("TMPDIR", "/some/tmpdir");
        EXPECT_EQ(host::resultsFolderFromEnvironment(), "/some/temp");
    }
    {
        // An empty TEMP counts as not set. The block above has ended, so its values are already
        // restored here.
        EnvVar temp("TEMP", ""), tmpdir("TMPDIR", "/some/tmpdir");
        EXPECT_EQ(host::resultsFolderFromEnvironment(), "/some/tmpdir");
    }
}

TEST(ResultsFolder, WithoutEitherAPrivateFolderOfTheUserIsMadeAndKeptPrivate) {
    // Covers both ways of having no value: TEMP is missing and TMPDIR is empty.
    EnvVar temp("TEMP", nullptr), tmpdir("TMPDIR", "");
    const std::string expected = "/tmp/tavrello-" + std::to_string(::getuid());
    std::string why;
    ASSERT_EQ(host::resultsFolderFromEnvironment(&why), expected) << why;
    struct stat st {};
    // lstat doesn't follow links, so a link to a folder would fail the S_ISDIR check.
    ASSERT_EQ(::lstat(expected.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // st_mode also holds the file type; the mask leaves the permission bits.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());

    // Opened up by someone: closed again before use.
    ASSERT_EQ(::chmod(expected.c_str(), 0777), 0);
    // The folder still belongs to the user, so the same path must come back with its mode
    // repaired, not a new folder.
    ASSERT_EQ(host::resultsFolderFromEnvironment(&why), expected) << why;
    ASSERT_EQ(::lstat(expected.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(ResultsFolder, SomethingOfAnotherUserAtThePrivateNameGivesAFreshPrivateFolderAndOneNotice) {
    const std::string name = "tavrello-" + std::to_string(::getuid());
    struct Case {
        const char* what;
        std::function<void(const std::string& at)> plant;
    };
    std::vector<Case> cases = {
        {"a file", [](const std::string& at) { testsupport::writeFile(at, {'x'}); }},
        {"a link to a folder", [](const std::string& at) { ASSERT_EQ(::symlink("/", at.c_str()), 0); }},
    };
    // Only root may give a folder to another user, so this case is left out for other accounts.
    if (::geteuid() == 0)
        cases.push_back({"a folder of another user", [](const std::string& at) {
                             // Open to everyone, so the folder could be written to; its owner
                             // alone must be the ground for refusing it.
                             ASSERT_EQ(::mkdir(at.c_str(), 0777), 0);
                             ASSERT_EQ(::chown(at.c_str(), 4242, 4242), 0);
                         }});
    bool noticeSeen = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir base;
        const std::string planted = base.file(name);
        c.plant(planted);
        std::string why;
        // The capture ends before the first assertion, so a failing one can't leave stderr
        // redirected for later tests.
        testing::internal::CaptureStderr();
        const std::string folder = host::privateRenderingsFolder(base.path().string(), &why);
        const std::string said = testing::internal::GetCapturedStderr();
        ASSERT_FALSE(folder.empty()) << why;
        // rfind with position 0 tests for a prefix: the new name is the taken one, a hyphen and
        // some ending.
        EXPECT_EQ(folder.rfind(planted + "-", 0), 0u) << folder;
        struct stat st {};
        ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(st.st_uid, ::getuid());
        if (!noticeSeen) {
            EXPECT_NE(said.find(planted), std::string::npos) << said;
            EXPECT_NE(said.find("the renderings go to " + folder + " instead"), std::string::npos) << said;
            noticeSeen = true;
        } else {
            EXPECT_EQ(said, "") << "said once per process";
        }
        // The next run takes the same folder instead of leaving one more behind.
        EXPECT_EQ(host::privateRenderingsFolder(base.path().string(), &why), folder);
    }
}

} // namespace
