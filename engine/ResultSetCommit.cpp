/*
 * Keeps a list of targets with their staged names, filled by stage() and adopt(), which commit()
 * goes through once, after the files are written. A single flag tells the destructor whether the
 * staged names are still its to remove.
 */
#include "ResultSetCommit.h"

#include "AtomicFile.h"
#include "TemporaryFiles.h"

#include "platform/automation/AutomationError.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace engine {

using automation::AutomationError;
namespace err = automation::err;

ResultSetCommit::~ResultSetCommit() {
    if (committed_)
        return;
    for (const Entry& e : entries_)
        ::unlink(e.staged.c_str());
}

std::string ResultSetCommit::stage(const std::string& target) {
    std::string name = temporaryTemplate(target);
    // mkstemp creates the file along with the name, which reserves it. The entry is added only
    // after that, so a failure here leaves the list as it was.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        const int error = errno;
        throw AutomationError(fileErrorNumber(error),
                              "cannot create a file in the folder of '" + target + "': " + std::strerror(error));
    }
    ::close(fd);
    entries_.push_back({target, name});
    return name;
}

void ResultSetCommit::adopt(const std::string& target, std::string staged) {
    entries_.push_back({target, std::move(staged)});
}

void ResultSetCommit::commit() {
    for (size_t k = 0; k < entries_.size(); ++k) {
        if (::rename(entries_[k].staged.c_str(), entries_[k].target.c_str()) == 0)
            continue;
        const int error = errno;
        // Half a set would pass for a whole one: the new files already in place and the
        // old ones not yet replaced both go.
        for (size_t j = 0; j < entries_.size(); ++j) {
            // With three entries and a failure at k = 1, target 0 (already new) goes, and for 1
            // and 2 both the staged file and the old target go.
            if (j >= k)
                ::unlink(entries_[j].staged.c_str());
            ::unlink(entries_[j].target.c_str());
        }
        // The cleanup is done, so the destructor must not unlink the staged names again.
        committed_ = true;
        throw AutomationError(err::PathFileAccess, "cannot put '" + entries_[k].target + "' in place: " +
                                                       std::strerror(error) + "; the result set was removed");
    }
    committed_ = true;
}

std::vector<std::string> ResultSetCommit::targets() const {
    std::vector<std::string> out;
    for (const Entry& e : entries_)
        out.push_back(e.target);
    return out;
}

} // namespace engine
