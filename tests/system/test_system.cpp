/*
 * Checks the layer between the program and the operating system: locale ids, processes, files and
 * file names, environment values and stored settings. The tests work on real resources, not on
 * fakes: they fork children, create links and folders, and write a settings file. What they change
 * has to be put back or cleaned up, so locale variables are restored by a guard object, children
 * are reaped with waitpid, and temporary folders carry the process id and are removed. Most checks
 * are tables of cases that run through one loop.
 */
#include "platform/automation/AutomationError.h"
#include "platform/system/Environment.h"
#include "platform/system/FileSystem.h"
#include "platform/system/LocalFileName.h"
#include "platform/system/Process.h"
#include "platform/system/SettingsStore.h"
#include "platform/system/UserLocale.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Sets or clears the locale variables for one test and puts them back afterwards.
class LocaleEnvironment {
public:
    // Saves only the variables that are set; the values are copied because later setenv calls may
    // invalidate the pointers from getenv.
    LocaleEnvironment() {
        for (const char* v : kVars)
            if (const char* value = std::getenv(v))
                saved_.emplace_back(v, value);
    }
    // Unsets all three first, since a variable that was not saved must not keep the value of the
    // last case.
    ~LocaleEnvironment() {
        for (const char* v : kVars)
            ::unsetenv(v);
        for (const auto& [name, value] : saved_)
            ::setenv(name.c_str(), value.c_str(), 1);
    }
    // A null pointer removes the variable, while an empty string sets it to nothing. The cases
    // need both, because an empty variable must be passed over like a missing one.
    void set(const char* all, const char* messages, const char* lang) {
        const char* values[] = {all, messages, lang};
        for (int i = 0; i < 3; ++i) {
            if (values[i])
                ::setenv(kVars[i], values[i], 1);
            else
                ::unsetenv(kVars[i]);
        }
    }

private:
    // The order matches the parameters of set(), which pairs names and values by index.
    static constexpr const char* kVars[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::pair<std::string, std::string>> saved_;
};

// The first variable with a non-empty value decides alone: "POSIX" in LC_ALL gives 1033 although
// LANG says ja_JP. Encoding and modifier are ignored, and an unknown country falls back to its
// language, so zh_XX gives 2052. An unknown language gives 1033.
TEST(UserLocale, IdFromTheFirstLocaleVariableThatIsSet) {
    struct Case {
        const char* all;
        const char* messages;
        const char* lang;
        int32_t id;
    };
    const Case cases[] = {
        {"zh_TW.UTF-8", "de_DE", "ja_JP", 1028}, {nullptr, "ja_JP.UTF-8", "de_DE", 1041},
        {"", "", "ko_KR.EUC-KR", 1042},          {nullptr, nullptr, "zh_CN.GB18030", 2052},
        {nullptr, nullptr, "de_DE@euro", 1031},  {nullptr, nullptr, "de_CH.UTF-8", 2055},
        {nullptr, nullptr, "ja", 1041},          {nullptr, nullptr, "zh_XX", 2052},
        {nullptr, nullptr, "en_US.UTF-8", 1033}, {nullptr, nullptr, "C.UTF-8", 1033},
        {"POSIX", nullptr, "ja_JP", 1033},       {nullptr, nullptr, "xx_YY", 1033},
        {nullptr, nullptr, nullptr, 1033},
    };
    LocaleEnvironment env;
    for (const Case& c : cases) {
        env.set(c.all, c.messages, c.lang);
        EXPECT_EQ(sys::GetUserDefaultLCID(), c.id)
            << "LC_ALL=" << (c.all ? c.all : "-") << " LC_MESSAGES=" << (c.messages ? c.messages : "-")
            << " LANG=" << (c.lang ? c.lang : "-");
    }
}

// The child replaces itself with sleep. If that fails it leaves by _exit, so it neither returns
// into the test runner nor runs the parent's exit handlers. The caller has to reap the child, and
// must check for -1 when fork failed.
pid_t spawnSleeper() {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

// Polls up to 200 times with 10 ms between, about two seconds in all. The last check after the
// loop catches a change during the final sleep.
bool waitUntil(const std::function<bool()>& condition) {
    for (int i = 0; i < 200; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

TEST(Process, RunningIsAliveZombieAndReapedAreNot) {
    EXPECT_TRUE(sys::ProcessIsAlive(sys::GetCurrentProcessId()));
    EXPECT_EQ(sys::GetCurrentProcessId(), static_cast<int32_t>(::getpid()));

    const pid_t child = spawnSleeper();
    ASSERT_GT(child, 0);
    EXPECT_TRUE(sys::ProcessIsAlive(child));

    // The signal takes effect some time after kill returns, so the check that follows polls
    // instead of looking once.
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    // Killed but not yet waited for: a zombie, which has ended.
    EXPECT_TRUE(waitUntil([&] { return !sys::ProcessIsAlive(child); })) << "zombie counted as alive";
    int status = 0;
    // Reaping removes the zombie's entry; until then the child's id can't be given to another
    // process.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_FALSE(sys::ProcessIsAlive(child)) << "reaped";
}

// For the system call kill, 0 means the caller's own process group and -1 every process it may
// signal. Such ids must be refused before any signal is sent.
TEST(Process, IdsThatNameNoSingleProcessAreNotAlive) {
    for (int32_t pid : {0, -1, -12345, 0x7FFFFFFF})
        EXPECT_FALSE(sys::ProcessIsAlive(pid)) << pid;
    EXPECT_FALSE(sys::TerminateProcess(0, 0));
    EXPECT_FALSE(sys::TerminateProcess(-1, 0)) << "must never signal every process";
}

TEST(Process, TerminateEndsAnotherProcessAndExitEndsThisOneWithItsCode) {
    const pid_t child = spawnSleeper();
    ASSERT_GT(child, 0);
    EXPECT_TRUE(sys::TerminateProcess(child, 0));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Another process is ended by a signal, so the exit code passed to the call does not appear in
    // its status.
    EXPECT_TRUE(WIFSIGNALED(status));

    // The second half runs in a forked copy, because ending the own process would end the test
    // runner. Here the code does count: the copy exits normally with 7.
    const pid_t self = ::fork();
    if (self == 0)
        sys::TerminateProcess(sys::GetCurrentProcessId(), 7);
    ASSERT_EQ(::waitpid(self, &status, 0), self);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST(FileSystem, FileAndFolderTests) {
    const fs::path dir = fs::temp_directory_path() / ("tavrello-fs-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "a.pdf") << "x";
    fs::create_symlink(dir / "a.pdf", dir / "link.pdf");
    // The link itself exists but its target does not. Both functions judge the target, so it is
    // neither file nor folder.
    fs::create_symlink(dir / "gone.pdf", dir / "dangling.pdf");

    struct Case {
        std::string path;
        bool file;
        bool folder;
    };
    const Case cases[] = {
        {(dir / "a.pdf").string(), true, false},
        {(dir / "link.pdf").string(), true, false},
        {(dir / "dangling.pdf").string(), false, false},
        {(dir / "missing.pdf").string(), false, false},
        {dir.string(), false, true},
        {dir.string() + "/", false, true},
        {(dir / "a.pdf").string() + "/", false, false},
        {"", false, false},
    };
    // A trailing slash demands a folder: it changes nothing for a folder's path, but "a.pdf/" is
    // no longer a file.
    for (const Case& c : cases) {
        EXPECT_EQ(sys::FileExists(c.path), c.file) << "'" << c.path << "'";
        EXPECT_EQ(sys::FolderExists(c.path), c.folder) << "'" << c.path << "'";
    }
    fs::remove_all(dir);
}

TEST(FileSystem, FileNamesThatAreNoUtf8SurviveAQString) {
    // A byte that is not part of valid UTF-8 becomes the lone surrogate 0xDC00 plus the byte, so
    // 0xFF becomes U+DCFF. The literal with \xFF is split because the following "a" would
    // otherwise be read as a further hex digit.
    const struct {
        const char* name;
        QString text; // as the QString holds it
    } cases[] = {
        {"plan.pdf", QStringLiteral("plan.pdf")},
        {"Zeichnung-\xC3\xA4.pdf", QStringLiteral("Zeichnung-\u00E4.pdf")},
        {"n\xFF"
         "ame",
         QStringLiteral("n\xDCFF"
                        "ame")},
        {"\xC3(", QStringLiteral("\xDCC3(")},                   // a sequence cut short
        {"\xED\xA0\x80", QStringLiteral("\xDCED\xDCA0\xDC80")}, // an encoded surrogate is no UTF-8
        {"\xF0\x9F\x93\x90", QString::fromUtf8("\xF0\x9F\x93\x90")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sys::QStringFromFileName(c.name), c.text);
        // The way back must restore the exact bytes, or a file with such a name could not be
        // opened again.
        EXPECT_EQ(sys::FileNameFromQString(sys::QStringFromFileName(c.name)), c.name);
    }
}

TEST(FileSystem, ProgramFolderIsTheFolderOfTheRunningExecutable) {
    const std::string folder = sys::ProgramFolder();
    ASSERT_FALSE(folder.empty());
    // Callers append "/" and a name themselves, so the folder comes without a slash at its end.
    EXPECT_NE(folder.back(), '/');
    EXPECT_TRUE(fs::exists(fs::path(folder) / "system_tests")) << folder;
}

TEST(Environment, ValueOrEmpty) {
    ::setenv("TAVRELLO_TEST_VALUE", "a b", 1);
    EXPECT_EQ(sys::Environ("TAVRELLO_TEST_VALUE"), "a b");
    ::unsetenv("TAVRELLO_TEST_VALUE");
    // An unset variable and an empty name both give an empty string, not an error.
    EXPECT_EQ(sys::Environ("TAVRELLO_TEST_VALUE"), "");
    EXPECT_EQ(sys::Environ(""), "");
}

class Settings : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("tavrello-settings-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        // Redirects the user's INI files for the whole process, so the tests neither read nor
        // change real settings. It has to happen before the store is used.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(dir_.string()));
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

// A default is returned only while nothing is stored. The short get and save use application
// "Tavrello" and section "Options", as reading the same value through GetSetting shows; the same
// key in another section is still unset.
TEST_F(Settings, DefaultsUntilSavedThenTheStoredTextInTheOptionsSection) {
    EXPECT_EQ(sys::SettingsStore::get("Resolution", "3"), "3");
    sys::SettingsStore::save("Resolution", "7");
    sys::SettingsStore::save("WindowWidth", "1200");
    EXPECT_EQ(sys::SettingsStore::get("Resolution", "3"), "7");
    EXPECT_EQ(sys::SettingsStore::GetSetting("Tavrello", "Options", "WindowWidth", "1060"), "1200");
    EXPECT_EQ(sys::SettingsStore::GetSetting("Tavrello", "Other", "WindowWidth", "x"), "x");

    const fs::path file = dir_ / "Tavrello" / "Tavrello.ini";
    EXPECT_EQ(sys::SettingsStore::fileName(), file.string());
    // Reads the file without going through the store, so the value must already have been written
    // out when save returns.
    std::ifstream in(file);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(content.find("[Options]"), std::string::npos) << content;
    EXPECT_NE(content.find("Resolution=7"), std::string::npos) << content;
}

TEST_F(Settings, AStoreThatCannotBeWrittenFailsWithError75) {
    // A plain file where the application's folder should be: no rights can get round it.
    std::ofstream(dir_ / "Blocked") << "x";
    try {
        // The settings file would need a folder named Blocked, but a plain file has that name. The
        // failed write must come out as an exception whose text names section and key.
        sys::SettingsStore::SaveSetting("Blocked", "Options", "Resolution", "5");
        FAIL() << "saved";
    } catch (const automation::AutomationError& e) {
        EXPECT_EQ(e.number(), 75);
        EXPECT_NE(std::string(e.what()).find("Options/Resolution"), std::string::npos) << e.what();
    }
}

} // namespace
