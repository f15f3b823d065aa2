#include "engine/qbe_run.h"

#include "engine/bulk_append.h"
#include "engine/collation.h"
#include "engine/error.h"
#include "engine/qbe_cursor.h"
#include "engine/qbe_exec.h"
#include "engine/qbe_parser.h"
#include "engine/table_files.h"

#include <cstring>

namespace engine {
namespace {

// The answer while it is written: a new table under a name of its own beside the answer's,
// removed again unless Commit renames it to the answer's name.
class AnswerBuild {
public:
    AnswerBuild(Session& session, const std::string& answer_dbf, const TableDef& def)
        : session_(session), final_(answer_dbf), path_(Reserve(session.env(), answer_dbf))
    {
        try {
            session_.CreateTable(path_, def, /*replace=*/true);
            out_ = session_.Open(path_, ShareMode::Exclusive);
        } catch (...) {
            Discard();
            throw;
        }
    }
    ~AnswerBuild() { Discard(); }
    AnswerBuild(const AnswerBuild&) = delete;
    AnswerBuild& operator=(const AnswerBuild&) = delete;

    Table& table() { return out_->table(); }

    void Commit()
    {
        out_.reset();
        session_.RenameTable(path_, final_);
        path_.clear();
    }

private:
    // A name "<stem>_q<n><ext>" that nobody else holds, taken by creating its file exclusively.
    static std::string Reserve(Env& env, const std::string& dbf)
    {
        std::string ext(".");
        ext += dbf.substr(dbf.rfind('.') + 1);
        const std::string base = dbf.substr(0, dbf.size() - ext.size()) + "_q";
        for (int n = 1;; ++n) {
            std::string path = base + std::to_string(n) + ext;
            if (env.Exists(path))
                continue;
            try {
                env.Open(path, OpenMode::CreateNew);
                return path;
            } catch (const Error&) {
                if (!env.Exists(path) || n >= 1000)
                    throw;
            }
        }
    }

    void Discard()
    {
        out_.reset();
        if (path_.empty())
            return;
        try {
            session_.DeleteTable(path_);
        } catch (const std::exception&) {
            // Nothing more can be done; the error that brought us here is the one to report.
        }
        path_.clear();
    }

    Session& session_;
    std::string final_;
    std::string path_; // empty once renamed or removed
    std::unique_ptr<Cursor> out_;
};

// Copies the checked fields of the scan's current record into a record of the answer: the
// field bytes as they stand, in runs of fields that lie side by side in both layouts (all of
// the record when the answer has the source's fields in their order), memos as their texts.
class AnswerCopier {
public:
    AnswerCopier(const Layout& source, const Layout& answer, const std::vector<int>& fields)
        : fields_(fields), whole_(source.fields() == answer.fields())
    {
        for (size_t i = 0; i < fields.size(); ++i) {
            const size_t f = static_cast<size_t>(fields[i]);
            const size_t width = answer.field(i).width;
            if (answer.field(i).type == FieldType::Memo) {
                memos_.push_back(i);
                continue;
            }
            const size_t to = answer.offset(i), from = source.offset(f);
            if (!runs_.empty() && runs_.back().to + runs_.back().length == to &&
                runs_.back().from + runs_.back().length == from)
                runs_.back().length += width;
            else
                runs_.push_back({to, from, width});
        }
    }

    void Append(QbeTableScan& scan, BulkAppend& out)
    {
        const std::string_view from = scan.Bytes();
        if (whole_) {
            out.AddBytes(from)[0] = ' ';
        } else {
            char* bytes = out.AddBlank();
            for (const Run& r : runs_)
                std::memcpy(bytes + r.to, from.data() + r.from, r.length);
        }
        for (size_t i : memos_)
            out.SetMemo(i, scan.ReadMemo(static_cast<size_t>(fields_[i])));
    }

private:
    struct Run {
        size_t to, from, length;
    };
    const std::vector<int>& fields_;
    const bool whole_;
    std::vector<Run> runs_;
    std::vector<size_t> memos_;
};

} // namespace

QbeAnswer RunQbe(Session& session, std::string_view text, const std::string& answer,
                 const QbeRunOptions& options)
{
    const QbeQuery query = ParseQbe(text);
    std::unique_ptr<Cursor> source = session.Open(query.table, ShareMode::Shared);
    Table& table = source->table();
    const Layout& layout = *table.layout();
    QbeEvaluator evaluator(query, QbeFieldsOf(layout), Collate, options.blank_as_zero);

    QbeAnswer result;
    result.source = table.path();
    QbeTableScan scan(table, evaluator, session.ScanFile(table.path()));
    if (answer.empty()) {
        while (scan.Next())
            if (evaluator.Matches(scan))
                result.recnos.push_back(scan.RecNo());
        return result;
    }

    TableDef def;
    for (int f : evaluator.AnswerFields())
        def.fields.push_back(layout.field(static_cast<size_t>(f)));
    def.language_driver = "DBWINUS0";
    ValidateTableDef(def);

    const std::string dbf = ResolveTablePath(session.env(), answer);
    if (session.env().Exists(dbf))
        session.DeleteTable(dbf);
    AnswerBuild build(session, dbf, def);
    AnswerCopier copier(layout, *build.table().layout(), evaluator.AnswerFields());
    BulkAppend out(build.table(), size_t{1} << 20);
    while (scan.Next()) {
        if (!evaluator.Matches(scan))
            continue;
        copier.Append(scan, out);
        result.recnos.push_back(scan.RecNo());
    }
    out.Flush();
    build.Commit();
    return result;
}

} // namespace engine
