// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/stat.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/temp_folder.h"

namespace test_support {

// The four kinds of name a save meets.
enum class Situation { NewFile, OneLink, HardLinks, SymbolicLink };
const char* SituationName(Situation situation);

// How far a killed save got, as the files show it: the old page untouched, a backup made for a
// rewrite in place, or the new page in place.
enum class Progress { OldPage, Backup, NewPage };
const char* ProgressName(Progress progress);

// A folder set up for one save over an old page, with the checks that must hold after it,
// whatever happened to the save: the page holds its whole old or whole new bytes, what the
// save reported matches that, and nothing stray is left beside it or in the cache folder.
// The old page is mode 0640 with an extended attribute, and belongs to another user where
// the test runs as the superuser, so that a save has owner, mode and attributes to keep.
class SaveScene {
public:
    SaveScene(Situation situation, std::string oldBytes, std::string newBytes);
    // The same with the page's folder inside `parent`, such as a mounted disk image.
    SaveScene(Situation situation, std::string oldBytes, std::string newBytes,
              const std::filesystem::path& parent);

    // The name the save is given, and the file holding the new bytes for save_probe.
    std::string SaveName() const;
    std::string NewBytesFile() const { return source_.File("new"); }
    // XDG_CACHE_HOME for the saving process, where a backup goes that its folder refuses.
    std::vector<std::pair<std::string, std::string>> Environment() const;

    // For a save whose attribute calls were failed as a file system fails them that keeps no
    // such attribute: the page may lose its mode, owner and extended attributes, but must not
    // let anyone do more than before.
    void LetAttributesGo() { attributesMayGo_ = true; }

    // Every failure of the checks, described; empty when all hold. `outcome` is what
    // save_probe printed; empty when it was killed. A killed save may leave a backup holding
    // the whole old text, and then the page may hold anything. It may also leave its own
    // hidden file, the one it was renaming over the page (see HiddenLeftovers), which the next
    // save of the page removes.
    std::vector<std::string> Check(const std::string& outcome) const;
    // What a killed save left.
    Progress KilledProgress() const;
    // The hidden files beside the page, which only a killed save may leave and the next save
    // of the page must remove.
    std::vector<std::string> HiddenLeftovers() const;

private:
    std::string Page() const { return folder_.File("page.html"); }
    void CheckPageKept(std::vector<std::string>& faults) const;
    void CheckNewPage(std::vector<std::string>& faults) const;
    void CheckKilled(std::vector<std::string>& faults, std::string& backup) const;
    void CheckNames(std::vector<std::string>& faults, const std::string& allowedBackup,
                    bool killed) const;

    Situation situation_;
    std::string old_;
    std::string new_;
    struct stat oldInfo_ {};
    bool attributeSet_ = false;
    bool attributesMayGo_ = false;
    TempFolder folder_;
    TempFolder cache_;
    TempFolder source_;
};

// Bytes of the given size in a pattern that a shifted or cut copy cannot match.
std::string PatternBytes(std::size_t size, unsigned seed);

// Whether the probe's system calls can be traced and failed with strace. A sanitizer's runtime
// makes system calls of its own during the save, and its leak check fails under a tracer.
bool CanTrace();

// For each system call in an strace log, how often the traced program made it before its
// getppid() call, which marks the start of the work under test, and after it.
struct CallCounts {
    std::map<std::string, int> before;
    std::map<std::string, int> during;
};
CallCounts CountCalls(const std::vector<std::string>& traceLines);
// The call a line of an strace log names.
std::string CallOf(const std::string& line);
// The save probe's command line that saves the scene's new bytes over its page.
std::vector<std::string> ProbeSave(const SaveScene& scene);
// The lines of an strace log of one save of the scene, tracing getppid() and `calls`.
std::vector<std::string> TraceSave(const SaveScene& scene, const std::vector<std::string>& calls);
// The probe run under strace, `call` failing as `fault` says ("error=EIO", "error=EIO:when=3").
std::vector<std::string> Injecting(const std::string& call, const std::string& fault,
                                   const std::vector<std::string>& probe);

}  // namespace test_support
