/*
 * Runs a QBE text through the engine and keeps the record numbers and source table of its answer.
 * Opening joins the lines, resolves the answer table's alias, checks its type and only then runs
 * the text. The open state is filled from the finished result, so an error on the way leaves the
 * data set closed.
 */
#include "query/utqbe.h"

#include "engine/error.h"
#include "engine/layout.h"
#include "engine/qbe_run.h"

namespace {

// The answer type the engine can write: dBase, named so or by the name's extension.
bool IsDbaseAnswer(TTableType type, const std::string& path)
{
    // An explicit dBase type is accepted whatever the extension; only ttDefault goes by the name.
    if (type == TTableType::ttDBase)
        return true;
    if (type != TTableType::ttDefault)
        return false;
    // Only the last path part counts, so the dot in "/data.old/answer" is no extension. Without a
    // slash rfind gives npos, and npos + 1 is 0: the whole name.
    const std::string name = path.substr(path.rfind('/') + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || engine::EqualsNoCase(name.substr(dot), ".dbf");
}

} // namespace

TQBE::TQBE(engine::Session& session) : session_(session) {}

TQBE::~TQBE() = default;

void TQBE::SetActive(bool on)
{
    if (on == active_)
        return;
    if (!on) {
        active_ = false;
        recnos_.clear();
        source_.clear();
        return;
    }
    CreateQbeCursor();
    // Set last: if CreateQbeCursor throws, the data set still counts as closed.
    active_ = true;
}

void TQBE::CreateQbeCursor()
{
    std::string text;
    for (const std::string& line : qbe_)
        text += line + "\r\n";
    std::string target;
    if (!answer_table_.empty()) {
        target = ExpandAliasTableName(answer_table_);
        // Checked before the run, so a refused type leaves an existing answer table untouched.
        if (!IsDbaseAnswer(answer_type_, target))
            throw engine::Error("Tabellentyp wird nicht unterstützt");
    }
    engine::QbeAnswer answer = engine::RunQbe(session_, text, target, {blank_as_zero_});
    recnos_ = std::move(answer.recnos);
    source_ = std::move(answer.source);
}

std::string TQBE::ExpandAliasTableName(const std::string& name) const
{
    const size_t p = name.find(':');
    if (p == std::string::npos)
        return name;
    const size_t q = name.find(':', p + 1);
    if (q == std::string::npos)
        return name;
    // For ":WORK:answer" p is 0 and q is 5, which gives alias "WORK" and rest "answer".
    const std::string alias = name.substr(p + 1, q - p - 1);
    if (alias.empty())
        return name;
    return GetAliasPath(alias) + "/" + name.substr(q + 1);
}

std::string TQBE::GetAliasPath(const std::string& alias) const
{
    auto it = aliases_.find(engine::UpperAscii(alias));
    if (it == aliases_.end())
        throw engine::Error("Alias " + alias + " doesnt exist");
    // An alias registered with an empty path gets its own message, apart from an unknown one.
    if (it->second.empty())
        throw engine::Error("Alias path from " + alias + " invalid");
    return it->second;
}

void TQBE::SetAliasPath(const std::string& alias, const std::string& path)
{
    aliases_[engine::UpperAscii(alias)] = path;
}
