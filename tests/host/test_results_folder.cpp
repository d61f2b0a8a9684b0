#include "host/ResultsFolder.h"
#include "support/BmpFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sets or clears an environment variable for the life of the object.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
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
        EnvVar temp("TEMP", ""), tmpdir("TMPDIR", "/some/tmpdir");
        EXPECT_EQ(host::resultsFolderFromEnvironment(), "/some/tmpdir");
    }
}

TEST(ResultsFolder, WithoutEitherAPrivateFolderOfTheUserIsMadeAndKeptPrivate) {
    EnvVar temp("TEMP", nullptr), tmpdir("TMPDIR", "");
    const std::string expected = "/tmp/tavrello-" + std::to_string(::getuid());
    std::string why;
    ASSERT_EQ(host::resultsFolderFromEnvironment(&why), expected) << why;
    struct stat st {};
    ASSERT_EQ(::lstat(expected.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());

    // Opened up by someone: closed again before use.
    ASSERT_EQ(::chmod(expected.c_str(), 0777), 0);
    ASSERT_EQ(host::resultsFolderFromEnvironment(&why), expected) << why;
    ASSERT_EQ(::lstat(expected.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

} // namespace
