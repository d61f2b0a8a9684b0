#include "FreecadRun.h"

#include "drawhost/interface/Drawing.h"
#include "drawhost/interface/DrawingErrors.h"
#include "platform/system/Environment.h"
#include "platform/system/Process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace drawhost {

namespace {

constexpr const char* kFolderPrefix = "tavrello-freecad-";
constexpr const char* kScriptName = "tavrello_job.py"; // the name under which the script runs its job
constexpr const char* kJobName = "job.json";
constexpr const char* kResultName = "result.json";
constexpr const char* kLogName = "freecad.log";

bool isExecutable(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string tempParent() {
    const std::string tmp = sys::Environ("TMPDIR");
    return !tmp.empty() && tmp[0] == '/' ? tmp : std::string("/tmp");
}

// The folders of runs whose process is gone (killed before it could clean up).
void removeLeftovers(const std::string& parent) {
    DIR* dir = ::opendir(parent.c_str());
    if (!dir)
        return;
    const std::string prefix = kFolderPrefix;
    std::vector<std::string> gone;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const int32_t pid = std::atoi(name.c_str() + prefix.size());
        struct stat st {};
        const std::string path = parent + "/" + name;
        if (pid > 0 && pid != ::getpid() && !sys::ProcessIsAlive(pid) && ::lstat(path.c_str(), &st) == 0 &&
            S_ISDIR(st.st_mode) && st.st_uid == ::getuid())
            gone.push_back(path);
    }
    ::closedir(dir);
    for (const auto& path : gone) {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out)
        throw DrawingError(errc::WriteFailed, "cannot write " + path + ": " + std::strerror(errno));
}

bool readFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

// The last lines FreeCAD wrote that say something (not its banner or progress bars),
// for the message of a run that ended without an answer.
std::string outputTail(const std::string& logPath) {
    std::string text;
    if (!readFile(logPath, text))
        return {};
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const size_t cr = line.find_last_of('\r');
        if (cr != std::string::npos)
            line = line.substr(cr + 1);
        if (line.find_first_not_of(" \t#") == std::string::npos || line.find("%)") != std::string::npos)
            continue;
        lines.push_back(line);
    }
    std::string tail;
    for (size_t i = lines.size() > 3 ? lines.size() - 3 : 0; i < lines.size(); ++i)
        tail += (tail.empty() ? "" : " / ") + lines[i];
    return tail.size() > 600 ? tail.substr(tail.size() - 600) : tail;
}

struct Environment {
    std::vector<std::string> entries;
    std::vector<char*> pointers() {
        std::vector<char*> p;
        for (auto& e : entries)
            p.push_back(e.data());
        p.push_back(nullptr);
        return p;
    }
};

// Nothing of the user's environment but PATH: FreeCAD's home, configuration, caches and
// temporary files all lie in the run's folder.
Environment runEnvironment(const std::string& folder) {
    const std::string home = folder + "/home";
    std::string path = sys::Environ("PATH");
    if (path.empty())
        path = "/usr/local/bin:/usr/bin:/bin";
    return {{
        "PATH=" + path,
        "HOME=" + home,
        "FREECAD_USER_HOME=" + home,
        "XDG_CONFIG_HOME=" + home + "/.config",
        "XDG_DATA_HOME=" + home + "/.local/share",
        "XDG_CACHE_HOME=" + home + "/.cache",
        "TMPDIR=" + folder + "/tmp",
        "LANG=C.UTF-8",
        "LC_ALL=C.UTF-8",
        "QT_QPA_PLATFORM=offscreen",
        "PYTHONDONTWRITEBYTECODE=1",
        "PYTHONNOUSERSITE=1",
        std::string("TAVRELLO_FREECAD_JOB=") + folder + "/" + kJobName,
    }};
}

std::string describeStatus(int status) {
    if (WIFSIGNALED(status))
        return "was ended by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    return "ended with exit code " + std::to_string(WEXITSTATUS(status));
}

std::string seconds(std::chrono::milliseconds limit) {
    const auto ms = limit.count();
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// The child's side of the fork, which runs the program. What keeps it from running
// reaches the parent as an errno on `reportFd`.
[[noreturn]] void execInFolder(const std::string& folder, const std::string& logPath, char* const argv[],
                               char* const envp[], pid_t parent, int reportFd) {
    // A group of its own, so that a kill reaches whatever FreeCAD started; and death
    // with the thread that waits for it, so that a killed Tavrello leaves no FreeCAD.
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(127);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &dfl, nullptr);
    int e = 0;
    if (::chdir(folder.c_str()) != 0)
        e = errno;
    const int in = e ? -1 : ::open("/dev/null", O_RDONLY);
    const int out = e ? -1 : ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!e && (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0))
        e = errno;
    if (!e) {
        ::execve(argv[0], argv, envp);
        e = errno;
    }
    [[maybe_unused]] const ssize_t n = ::write(reportFd, &e, sizeof e);
    ::_exit(127);
}

// The errno with which the child failed to start the program, or 0 once the program
// runs (the pipe closes on exec without a word).
int childStartError(int reportFd) {
    int childErrno = 0;
    ssize_t got = 0;
    do
        got = ::read(reportFd, &childErrno, sizeof childErrno);
    while (got < 0 && errno == EINTR);
    return got == sizeof childErrno ? childErrno : 0;
}

// Waits for the child until `limit` has passed, then kills its group; true when it
// was killed for the time.
bool waitWithin(pid_t pid, std::chrono::milliseconds limit, int& status) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR))
            return false;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(-pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace

std::string findFreecadProgram() {
    const std::string path = sys::Environ("PATH");
    for (const char* name : {"freecadcmd", "FreeCADCmd"}) {
        std::istringstream dirs(path);
        for (std::string dir; std::getline(dirs, dir, ':');) {
            if (dir.empty() || dir[0] != '/')
                continue; // a relative entry would make the working folder choose the program
            std::string candidate = dir + "/" + name;
            if (isExecutable(candidate))
                return candidate;
        }
    }
    return {};
}

std::chrono::milliseconds freecadTimeLimit() {
    const std::string text = sys::Environ("TAVRELLO_FREECAD_TIMEOUT");
    char* end = nullptr;
    const long value = text.empty() ? 0 : std::strtol(text.c_str(), &end, 10);
    if (end && *end == '\0' && value >= 1 && value <= 3600)
        return std::chrono::seconds(value);
    return std::chrono::seconds(120);
}

FreecadRun::FreecadRun() {
    const std::string parent = tempParent();
    removeLeftovers(parent);
    std::string pattern = parent + "/" + kFolderPrefix + std::to_string(::getpid()) + "-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw DrawingError(errc::WriteFailed,
                           "cannot make a private folder for FreeCAD in " + parent + ": " + std::strerror(errno));
    folder_ = pattern;
    for (const char* sub : {"/home", "/tmp"})
        ::mkdir((folder_ + sub).c_str(), 0700);
}

FreecadRun::~FreecadRun() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

std::string FreecadRun::run(const std::string& program, const std::string& script, const std::string& jobJson,
                            const std::string& subject, std::chrono::milliseconds limit) {
    writeFile(folder_ + "/" + kScriptName, script);
    writeFile(folder_ + "/" + kJobName, jobJson);
    const std::string logPath = folder_ + "/" + kLogName;

    // Everything the child needs is made before the fork: after it, only calls that are
    // safe in a child of a threaded process.
    Environment env = runEnvironment(folder_);
    std::vector<char*> envp = env.pointers();
    std::string programCopy = program, scriptArg = kScriptName;
    char* argv[] = {programCopy.data(), scriptArg.data(), nullptr};
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        throw DrawingError(errc::RenderFailed, "cannot start FreeCAD for " + subject + ": " + std::strerror(errno));
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int e = errno;
        ::close(report[0]);
        ::close(report[1]);
        throw DrawingError(errc::RenderFailed, "cannot start FreeCAD for " + subject + ": " + std::strerror(e));
    }
    if (pid == 0)
        execInFolder(folder_, logPath, argv, envp.data(), parent, report[1]);
    ::close(report[1]);
    const int childErrno = childStartError(report[0]);
    ::close(report[0]);

    int status = 0;
    const bool timedOut = waitWithin(pid, limit, status);
    // What FreeCAD left running in its group ends with it.
    ::kill(-pid, SIGKILL);

    if (childErrno != 0)
        throw DrawingError(errc::UnsupportedFormat,
                           "cannot start FreeCAD (" + program + ") for " + subject + ": " + std::strerror(childErrno));
    if (timedOut)
        throw DrawingError(errc::RenderFailed,
                           "FreeCAD did not finish with " + subject + " within " + seconds(limit) + " and was stopped");
    std::string answer;
    if (!readFile(folder_ + "/" + kResultName, answer)) {
        const std::string tail = outputTail(logPath);
        throw DrawingError(errc::RenderFailed, "FreeCAD (" + program + ") " + describeStatus(status) +
                                                   " without an answer for " + subject +
                                                   (tail.empty() ? std::string() : ": " + tail));
    }
    return answer;
}

} // namespace drawhost
