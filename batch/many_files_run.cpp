/*
 * Tracks many videos by starting one worker process per file, then gathers their result rows into
 * runs.csv. Each worker gets the command line without its files, --results and -j, plus output
 * paths built from the video's stem. runManyFiles first settles all names, then keeps up to the
 * allowed number of workers running, and finally reads the row each successful one left. A FileJob
 * carries its failure text through these stages, so one bad file does not stop the others.
 */
#include "batch/many_files_run.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "batch/batch_run.h"
#include "stats/plot_request.h"
#include "stats/run_table.h"

extern char** environ;

namespace halvex {

namespace fs = std::filesystem;

namespace {

// On Linux this link names the running executable, so workers run the same program unless
// setWorkerProgram replaces it.
std::string workerProgram = "/proc/self/exe";

struct FileJob {
    std::string video;
    std::string name;  // the outputs' stem in the results folder
    pid_t pid = -1;
    std::string failure;  // empty while the file is fine
};

// The words every file's run shares: the command line without its files,
// --results and -j.
std::vector<std::string> sharedWords(const ParsedBatchOptions& parsed,
                                     const std::vector<std::string>& words) {
    // The positions count within words, so words must be the same list that was parsed.
    const std::set<size_t> files(parsed.fileWords.begin(), parsed.fileWords.end());
    std::vector<std::string> shared;
    for (size_t i = 0; i < words.size(); ++i) {
        if (files.count(i) != 0) continue;
        if (words[i] == "--results" || words[i] == "-j" || words[i] == "--jobs") {
            // Skips the option's value too: -j 4 --white leaves --white.
            ++i;
            continue;
        }
        shared.push_back(words[i]);
    }
    return shared;
}

// The last line a run printed, without the program's prefix.
std::string lastLine(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line, last;
    while (std::getline(in, line)) {
        // A closing carriage return goes first; otherwise the search below would find it and keep
        // only the empty text behind it.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A progress bar redrawn in place leaves carriage returns.
        const size_t cr = line.rfind('\r');
        if (cr != std::string::npos) line = line.substr(cr + 1);
        if (line.find_first_not_of(" \t") != std::string::npos) last = line;
    }
    if (last.rfind("halvex: ", 0) == 0) last = last.substr(8);
    if (last.size() > 300) last = last.substr(0, 300) + "...";
    return last;
}

// Starts argv[0] without waiting for it and returns its pid, or -1 with the reason in problem. The
// argument array only points into argv's strings.
pid_t spawn(const std::vector<std::string>& argv, const std::string& messages, std::string& problem) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, messages.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Has to follow the open of descriptor 1. Both streams then share one file position and do not
    // overwrite each other, and since the target is no terminal the worker draws no bar.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        problem = std::string("cannot start ") + args[0] + ": " + std::strerror(error);
        return -1;
    }
    return pid;
}

// The exit code has a meaning only after a normal end, so a signal is tested first. Status 2 after
// the line "halvex: --csv: x" becomes "--csv: x (exit status 2)".
std::string describeEnd(int raw, const std::string& messages) {
    if (WIFSIGNALED(raw)) return "crashed (signal " + std::to_string(WTERMSIG(raw)) + ")";
    const std::string said = lastLine(messages);
    const std::string code = "exit status " + std::to_string(WEXITSTATUS(raw));
    return said.empty() ? code : said + " (" + code + ")";
}

}  // namespace

void setWorkerProgram(const std::string& path) { workerProgram = path; }

int runManyFiles(const ParsedBatchOptions& parsed, const std::vector<std::string>& words) {
    const BatchOptions& o = parsed.options;
    const fs::path dir(o.resultsDir);
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (!fs::is_directory(dir, ec)) {
        std::cerr << "halvex: --results: cannot make the folder " << o.resultsDir << '\n';
        return kBatchUsage;
    }

    std::vector<FileJob> jobs;
    std::map<std::string, std::string> byName;
    std::vector<std::string> videos{o.video};
    videos.insert(videos.end(), o.moreVideos.begin(), o.moreVideos.end());
    for (const std::string& video : videos) {
        FileJob job;
        job.video = video;
        job.name = fs::path(video).stem().string();
        // The stem runs would put this file's CSV at runs.csv, where the table goes, so its
        // position replaces it, such as file-3 for the third video.
        if (job.name.empty() || job.name == "runs") job.name = "file-" + std::to_string(jobs.size() + 1);
        // a/x.avi and b/x.avi both have the stem x; the clash is refused before any worker starts.
        const auto [it, added] = byName.emplace(job.name, video);
        if (!added) {
            std::cerr << "halvex: " << it->second << " and " << video << " would share the outputs "
                      << (dir / job.name).string() << ".* (rename one)\n";
            return kBatchUsage;
        }
        jobs.push_back(job);
    }

    const std::vector<std::string> shared = sharedWords(parsed, words);
    const bool plots = plotWriter() != nullptr;
    // hardware_concurrency may return 0 when the count is unknown, hence the minimum of 1.
    const size_t parallel = o.jobs ? *o.jobs : std::max(1u, std::thread::hardware_concurrency());
    auto out = [&](const FileJob& j, const char* ending) { return (dir / (j.name + ending)).string(); };

    size_t next = 0, running = 0, done = 0;
    std::map<pid_t, size_t> byPid;
    while (next < jobs.size() || running > 0) {
        while (running < parallel && next < jobs.size()) {
            FileJob& j = jobs[next++];
            std::vector<std::string> argv{workerProgram, "--batch", j.video};
            argv.insert(argv.end(), shared.begin(), shared.end());
            for (const std::string& a :
                 {std::string("--csv"), out(j, ".csv"), std::string("--summary"), out(j, ".summary.csv"),
                  std::string("--msd"), out(j, ".msd.csv"), std::string("--run-row"), out(j, ".run.csv"),
                  std::string("--log"), out(j, ".log.txt")})
                argv.push_back(a);
            if (plots) {
                argv.push_back("--plots");
                argv.push_back((dir / j.name).string());
            }
            // A row left by an earlier run must not pass for this one's.
            fs::remove(out(j, ".run.csv"), ec);
            j.pid = spawn(argv, out(j, ".messages.txt"), j.failure);
            if (j.pid > 0) {
                // The job's offset in jobs, which no longer grows at this point.
                byPid[j.pid] = size_t(&j - jobs.data());
                ++running;
            } else {
                ++done;
                std::cerr << "halvex: [" << done << '/' << jobs.size() << "] " << j.video
                          << ": failed: " << j.failure << '\n';
            }
        }
        // When the last starts all failed there is no child to wait for.
        if (running == 0) break;
        int raw = 0;
        // Takes whichever worker ends first, so its place is refilled at once and files are
        // reported in the order they finish.
        const pid_t pid = waitpid(-1, &raw, 0);
        if (pid < 0) {
            if (errno == EINTR) continue;
            break;  // no children left to wait for
        }
        const auto it = byPid.find(pid);
        if (it == byPid.end()) continue;
        FileJob& j = jobs[it->second];
        // The system may give a reaped pid to a later worker.
        byPid.erase(it);
        --running;
        ++done;
        if (!(WIFEXITED(raw) && WEXITSTATUS(raw) == 0)) j.failure = describeEnd(raw, out(j, ".messages.txt"));
        std::cerr << "halvex: [" << done << '/' << jobs.size() << "] " << j.video << ": "
                  << (j.failure.empty() ? std::string("ok") : "failed: " + j.failure) << '\n';
    }

    // The rows in the order of the files given; a succeeded file's row is
    // the one its run wrote.
    std::vector<std::string> lines;
    size_t failed = 0;
    for (FileJob& j : jobs) {
        std::vector<std::string> row;
        if (j.failure.empty()) {
            // A worker that exited with 0 still counts as failed when its row cannot be read or is
            // not exactly one line.
            const Status read = readRunTableLines(out(j, ".run.csv"), row);
            if (!read)
                j.failure = read.message();
            else if (row.size() != 1)
                j.failure = "the run wrote no row";
        }
        fs::remove(out(j, ".run.csv"), ec);
        if (j.failure.empty()) {
            lines.push_back(row.front());
        } else {
            ++failed;
            // Failed files get an entry as well, so the table accounts for every video given.
            RunRow r;
            r.file = j.video;
            r.status = "failed: " + j.failure;
            lines.push_back(runTableLine(r));
        }
    }
    const std::string table = (dir / "runs.csv").string();
    {
        std::ofstream t(table, std::ios::binary | std::ios::trunc);
        t << kRunTableHeader << '\n';
        for (const std::string& l : lines) t << l << '\n';
        // Forces buffered text out, so that a full disk shows in the stream state tested next.
        t.flush();
        if (!t) {
            std::cerr << "halvex: could not write " << table << '\n';
            return kBatchOutputFailed;
        }
    }
    std::cout << table << ": " << jobs.size() << (jobs.size() == 1 ? " file, " : " files, ") << failed
              << " failed" << std::endl;
    return failed == 0 ? kBatchDone : kBatchSomeFilesFailed;
}

}  // namespace halvex
