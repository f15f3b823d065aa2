#pragma once
// Several processes change one table of 20 tags at once (appends, edits under the record lock,
// deletes, key searches) while each of them is killed again and again at a chosen write; the
// parent keeps what every process had acknowledged and checks afterwards that nothing of it was
// lost and that every tag agrees with the records. Used by the engine's tests in a short form and
// by bench/stress_bench.cpp in a long one. Needs no test framework.
#include "engine/cursor.h"
#include "engine/error.h"
#include "engine/mdx_key.h"
#include "engine/session.h"
#include "tests/engine/crashing_env.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace karto::test {

// A prefix followed by a number ("T3"), built by appending: GCC's release build misjudges the
// concatenation of a literal and a temporary string (-Wrestrict).
inline std::string Numbered(std::string_view prefix, uint64_t n)
{
    std::string s(prefix);
    s += std::to_string(n);
    return s;
}

inline constexpr int kStressTags = 20;

// NAME and T1..T19, each with a tag of its name, as a literature database has 20.
inline engine::TableDef TwentyTagDef()
{
    engine::TableDef def;
    def.fields.push_back(engine::FieldDef::Text("NAME", 16));
    def.indexes.push_back({"NAME", "NAME", 0});
    for (int i = 1; i < kStressTags; ++i) {
        std::string name = Numbered("T", static_cast<uint64_t>(i));
        def.fields.push_back(engine::FieldDef::Text(name, 6));
        def.indexes.push_back({name, name, 0});
    }
    def.language_driver = "DBWINUS0";
    return def;
}

// The value of field T<i> (1..19) of a record written with `seed`.
inline std::string StressValue(uint32_t seed, int i)
{
    std::mt19937 rng(seed * 31u + static_cast<uint32_t>(i));
    return std::string(1 + rng() % 5, static_cast<char>('a' + rng() % 26));
}

inline void SetStressRecord(engine::Cursor& c, const std::string& name, uint32_t seed)
{
    c.SetField("NAME", engine::Value::Text(name));
    for (int i = 1; i < kStressTags; ++i)
        c.SetField(Numbered("T", static_cast<uint64_t>(i)), engine::Value::Text(StressValue(seed, i)));
}

struct StressOptions {
    int processes = 3;
    int operations = 300; // in all, shared out among the processes
    int kill_from = 5;    // each process is killed at a write drawn from kill_from..kill_to
    int kill_to = 150;
    uint32_t seed = 1;
};

struct StressFigures {
    int operations = 0;
    int kills = 0;
    int records_checked = 0;
    int lost = 0;          // acknowledged records or updates not found as acknowledged
    int tags_verified = 0; // tags whose walk is exactly the live records in key order
    std::vector<std::string> faults;
};

namespace stress {

enum Kind : char { Append = 'a', Edit = 'e', Delete = 'd', Search = 's' };

// What a worker tells the parent: the operation it begins, then that it was acknowledged.
struct Message {
    char what = 0; // 'B' begins, 'A' acknowledged, 'L' a search missed an acknowledged record
    char kind = 0;
    uint32_t recno = 0;
    uint32_t seed = 0;
    char name[17] = {};
};

struct Entry {
    uint32_t recno = 0;
    uint32_t seed = 0;
    bool deleted = false;
};
using Model = std::map<std::string, Entry>; // by NAME

inline void Send(int fd, const Message& m)
{
    if (::write(fd, &m, sizeof m) != static_cast<ssize_t>(sizeof m))
        ::_exit(3);
}

// The body of a worker process: operations `first` .. `end` - 1 of worker `w` on its own records.
[[noreturn]] inline void Work(const std::string& path, int w, int first, int end, int kill_at, uint32_t seed,
                              Model model, int out)
{
    int rc = 0;
    try {
        KillingEnv env(engine::Env::Default(), kill_at);
        engine::Session s(env);
        auto c = s.Open(path, engine::ShareMode::Shared, "NAME", TwentyTagDef().indexes);
        for (int op = first; op < end; ++op) {
            std::mt19937 rng(seed * 7919u + static_cast<uint32_t>(w * 100003 + op));
            std::vector<std::string> live;
            for (const auto& [name, e] : model)
                if (!e.deleted)
                    live.push_back(name);
            unsigned roll = rng() % 100;
            Kind kind = live.empty() || roll < 40 ? Append : roll < 70 ? Edit : roll < 85 ? Delete : Search;
            Message m;
            m.what = 'B';
            m.kind = kind;
            m.seed = static_cast<uint32_t>(op);
            std::string name = kind == Append ? Numbered(Numbered("w", static_cast<uint64_t>(w)) + "-",
                                                         static_cast<uint64_t>(op))
                                              : live[rng() % live.size()];
            std::snprintf(m.name, sizeof m.name, "%s", name.c_str());
            Entry& e = model[name];
            m.recno = e.recno;
            if (kind == Search) {
                c->Refresh();
                m.what = c->FindKey(name) && c->RecNo() == e.recno ? 'A' : 'L';
                Send(out, m);
                continue;
            }
            Send(out, m);
            if (kind == Append) {
                c->Append();
                SetStressRecord(*c, name, m.seed);
                c->Post();
                e = {c->RecNo(), m.seed, false};
            } else {
                if (!c->GotoRecord(e.recno))
                    throw engine::Error("Datensatz fehlt: " + name);
                if (kind == Edit) {
                    c->Edit();
                    SetStressRecord(*c, name, m.seed);
                    c->Post();
                    e.seed = m.seed;
                } else {
                    c->Delete();
                    e.deleted = true;
                }
            }
            m.what = 'A';
            m.recno = e.recno;
            Send(out, m);
        }
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "worker %d: %s\n", w, ex.what());
        rc = 1;
    }
    ::_exit(rc);
}

struct Worker {
    pid_t pid = -1;
    int in = -1;
    int next = 0, end = 0; // operations still to do
    std::optional<Message> pending;
};

// A record's state as the table holds it; nullopt when no record has the name.
inline std::optional<Entry> Lookup(engine::Cursor& c, const std::string& name, uint32_t recno, uint32_t seeds)
{
    engine::Table& t = c.table();
    auto at = [&](uint32_t r) -> std::optional<Entry> {
        engine::Record rec = t.ReadRecord(r);
        if (rec.Get(0).IsNull() || rec.Get(0).AsText() != name)
            return std::nullopt;
        Entry e{r, 0, rec.deleted()};
        for (uint32_t seed = 0; seed < seeds; ++seed) { // the seeds are operation numbers
            bool same = true;
            for (int i = 1; i < kStressTags && same; ++i)
                same = rec.Get(static_cast<size_t>(i)).AsText() == StressValue(seed, i);
            if (same) {
                e.seed = seed;
                return e;
            }
        }
        return e;
    };
    if (recno != 0 && recno <= t.RecordCount())
        return at(recno);
    for (uint32_t r = 1; r <= t.RecordCount(); ++r)
        if (auto e = at(r))
            return e;
    return std::nullopt;
}

} // namespace stress

// Runs the workers on a new table `path` (created here) and checks the outcome; also a reader
// open before the first kill must, after its refresh, walk every live record and find each key.
inline StressFigures RunStress(const std::string& path, const StressOptions& options)
{
    using namespace stress;
    StressFigures fig;
    engine::Session session;
    session.CreateTable(path, TwentyTagDef());
    auto reader = session.Open(path, engine::ShareMode::Shared, "NAME");
    std::mt19937 kills(options.seed);
    Model model;
    std::vector<Worker> workers(static_cast<size_t>(options.processes));
    int share = options.operations / options.processes;
    auto spawn = [&](int w) {
        Worker& k = workers[static_cast<size_t>(w)];
        int fds[2];
        if (::pipe(fds) != 0)
            throw engine::Error("pipe");
        int kill_at =
            options.kill_from +
            static_cast<int>(kills() % static_cast<unsigned>(options.kill_to - options.kill_from + 1));
        Model own;
        std::string prefix = Numbered("w", static_cast<uint64_t>(w)) + "-";
        for (const auto& [name, e] : model)
            if (name.rfind(prefix, 0) == 0)
                own[name] = e;
        std::fflush(nullptr);
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            Work(path, w, k.next, k.end, kill_at, options.seed, std::move(own), fds[1]);
        }
        ::close(fds[1]);
        k.pid = pid;
        k.in = fds[0];
    };
    for (int w = 0; w < options.processes; ++w) {
        workers[static_cast<size_t>(w)].end = share;
        spawn(w);
    }
    for (;;) {
        std::vector<pollfd> polls;
        std::vector<int> which;
        for (int w = 0; w < options.processes; ++w)
            if (workers[static_cast<size_t>(w)].in >= 0) {
                polls.push_back({workers[static_cast<size_t>(w)].in, POLLIN, 0});
                which.push_back(w);
            }
        if (polls.empty())
            break;
        if (::poll(polls.data(), polls.size(), -1) < 0 && errno != EINTR)
            throw engine::Error("poll");
        for (size_t p = 0; p < polls.size(); ++p) {
            if (!polls[p].revents)
                continue;
            Worker& k = workers[static_cast<size_t>(which[p])];
            Message m;
            ssize_t n = ::read(k.in, &m, sizeof m);
            if (n == static_cast<ssize_t>(sizeof m)) {
                if (m.what == 'B') {
                    k.pending = m;
                } else if (m.what == 'A' && m.kind == Search) {
                    ++k.next;
                    ++fig.operations;
                } else if (m.what == 'A') {
                    Entry& e = model[m.name];
                    e.recno = m.recno;
                    if (m.kind == Delete)
                        e.deleted = true;
                    else
                        e.seed = m.seed;
                    k.pending.reset();
                    ++k.next;
                    ++fig.operations;
                } else {
                    ++fig.lost;
                    fig.faults.push_back(std::string("Suche verfehlt ") + m.name);
                    ++k.next;
                    ++fig.operations;
                }
                continue;
            }
            // The worker ended: done, failed or killed in the middle of an operation.
            ::close(k.in);
            k.in = -1;
            int status = 0;
            while (::waitpid(k.pid, &status, 0) < 0 && errno == EINTR) {
            }
            if (WIFSIGNALED(status)) {
                ++fig.kills;
            } else if (WEXITSTATUS(status) != 0) {
                fig.faults.push_back("worker " + std::to_string(which[p]) + " failed");
                continue;
            }
            if (k.pending) {
                // What the table holds decides an operation the kill cut short.
                auto c = session.Open(path);
                std::optional<Entry> found =
                    Lookup(*c, k.pending->name, k.pending->kind == Append ? 0 : k.pending->recno,
                           static_cast<uint32_t>(share));
                if (found)
                    model[k.pending->name] = *found;
                k.pending.reset();
                ++k.next;
                ++fig.operations;
            }
            if (k.next < k.end)
                spawn(which[p]);
        }
    }

    // Every acknowledged record and update is there, and only those.
    auto c = session.Open(path, engine::ShareMode::Shared, "NAME");
    std::vector<uint32_t> live;
    for (const auto& [name, e] : model) {
        ++fig.records_checked;
        std::optional<Entry> found = Lookup(*c, name, e.recno, static_cast<uint32_t>(share));
        bool ok = found && found->deleted == e.deleted && (e.deleted || found->seed == e.seed);
        if (ok && !e.deleted)
            ok = c->FindKey(name) && c->RecNo() == e.recno;
        if (!ok) {
            ++fig.lost;
            fig.faults.push_back("verloren oder veraltet: " + name);
        }
        if (!e.deleted)
            live.push_back(e.recno);
    }
    std::sort(live.begin(), live.end());
    engine::Table& t = c->table();
    uint32_t visible = 0;
    for (uint32_t r = 1; r <= t.RecordCount(); ++r)
        visible += t.IsDeleted(r) ? 0 : 1;
    if (visible != live.size())
        fig.faults.push_back("Datensätze, die niemand bestätigt hat: " +
                             std::to_string(visible - live.size()));
    // Every tag: exactly the live records, in key order.
    for (const engine::IndexDef& d : c->IndexDefs()) {
        c->SetIndexTag(d.name);
        size_t f = c->layout().IndexOf(d.expression);
        std::vector<uint32_t> walked;
        std::string last;
        bool ordered = true;
        for (c->First(); !c->Eof(); c->Next()) {
            walked.push_back(c->RecNo());
            std::string key = engine::MakeKey(engine::KeyType::Character, c->layout().field(f).width,
                                              c->Field(f).IsNull() ? "" : c->Field(f).AsText());
            ordered = ordered &&
                      (walked.size() == 1 || engine::CompareKeys(engine::KeyType::Character, last, key) <= 0);
            last = key;
        }
        std::sort(walked.begin(), walked.end());
        if (ordered && walked == live)
            ++fig.tags_verified;
        else
            fig.faults.push_back("Index stimmt nicht: " + d.name);
    }
    // The reader open from the start, after its refresh.
    reader->Refresh();
    uint32_t walked = 0;
    for (reader->First(); !reader->Eof(); reader->Next())
        ++walked;
    if (walked != live.size())
        fig.faults.push_back("Leser sieht " + std::to_string(walked) + " von " + std::to_string(live.size()));
    for (const auto& [name, e] : model)
        if (!e.deleted && !reader->FindKey(name))
            fig.faults.push_back("Leser findet nicht: " + name);
    return fig;
}

} // namespace karto::test
