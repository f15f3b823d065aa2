// Printing into the word processor: records per second through a three-line mask into a running
// wordproc, and the round trip of one command. wordproc is started offscreen on a private socket.
#include "printing/wordoutput.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// Owns the running child process and its private directory: the constructor starts the program and
// waits until it answers, the destructor kills it and cleans up. Callers must ask Ready() before
// they send anything.
class Wordproc {
public:
    Wordproc()
    {
        dir_ = std::filesystem::temp_directory_path() / ("wordproc-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        const std::string socket = (dir_ / "w.socket").string();
        // Both variables have to be set before the spawn, because the child is given this
        // process's environ as it stands at that moment.
        setenv("KARTO_WORDPROC_SOCKET", socket.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        const std::string program = KARTO_BINARY_DIR "/bin/wordproc";
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        // posix_spawn returns an error number instead of throwing. With pid_ back at -1 the wait
        // loop below is skipped, ready_ stays false and the destructor has nothing to kill.
        if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, environ) != 0)
            pid_ = -1;
        // The program needs time before it answers, so it is asked up to 400 times with 50 ms
        // between tries, which gives it at least 20 seconds. The first result of 0 ends the wait.
        for (int i = 0; i < 400 && pid_ > 0; ++i) {
            WordCommand cmd;
            InitWordCommand(cmd, wordcmd::Reachable);
            if (SendWordCommand(cmd) == 0) {
                ready_ = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~Wordproc()
    {
        ForgetWordWindow();
        if (pid_ > 0) {
            // waitpid follows the kill so that no zombie is left and the process is gone before
            // its directory is removed.
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        std::filesystem::remove_all(dir_);
    }
    bool Ready() const { return ready_; }

private:
    std::filesystem::path dir_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

Wordproc& Program()
{
    // Started by the first benchmark that calls this, ahead of its timed loop, then shared by both
    // and destroyed at exit.
    static Wordproc program;
    return program;
}

MaskField Field(uint8_t type, bool bold = false, bool italic = false, uint8_t colour = 0)
{
    MaskField f;
    f.Typ = type;
    f.Fett = bold;
    f.Kursiv = italic;
    f.Farbe = colour;
    f.Opt4 = 1;
    return f;
}

void BM_PrintRecordsIntoWordproc(benchmark::State& state)
{
    if (!Program().Ready()) {
        state.SkipWithError("wordproc did not start");
        return;
    }
    PrintJobMask mask;
    // Each line break field ends one of the three lines: bold authors, italic title, then journal
    // and year with colour 13 on the year.
    mask.Fields = {Field(mfAuthors, true), Field(mfLineBreak), Field(mfTitle, false, true),
                   Field(mfLineBreak),     Field(mfJournal),   Field(mfYear, false, false, 13),
                   Field(mfLineBreak)};
    PrintRecord record;
    record.Authors = QStringLiteral("Müller, Hans; Schäfer, Anna");
    record.LoadedAuthors = record.Authors;
    record.Title = QStringLiteral("Über die Ähnlichkeit der Dinge");
    record.Zeitschr = QStringLiteral("Zeitschrift für Übersetzung");
    record.Jahr = 1994;
    const int records = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // The new document and the writer's construction are kept out of the time. The writer is
        // destroyed at the end of the round, while the clock runs, so its destructor counts.
        state.PauseTiming();
        WordCommand cmd;
        InitWordCommand(cmd, wordcmd::NewDocument); // a fresh document for each round
        CallWord(cmd);
        WordRecordWriter writer(mask, true); // no periodic save: the document has no name
        state.ResumeTiming();
        for (int n = 1; n <= records; ++n) {
            record.RecordNumber = n;
            writer.WriteRecord(record);
        }
    }
    state.SetItemsProcessed(state.iterations() * records);
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * records), benchmark::Counter::kIsRate);
}
// Wall-clock time is used because part of the work happens in the other process, whose CPU time
// would not show up here.
BENCHMARK(BM_PrintRecordsIntoWordproc)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OneCommandRoundTrip(benchmark::State& state)
{
    if (!Program().Ready()) {
        state.SkipWithError("wordproc did not start");
        return;
    }
    for (auto _ : state) {
        WordCommand cmd;
        InitWordCommand(cmd, wordcmd::Reachable);
        benchmark::DoNotOptimize(SendWordCommand(cmd));
    }
}
BENCHMARK(BM_OneCommandRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
