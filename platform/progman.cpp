/*
 * Carries out macro requests such as [CreateGroup(Tools)][AddItem(xterm)] by writing freedesktop
 * directory, menu and desktop-entry files. Execute stores one request and returns its transaction
 * number; Run follows from the event loop, parses the text, checks the macros and then runs them
 * in order, so a syntax or argument error leaves the disk as it was. CreateGroup and ShowGroup set
 * currentGroup_, which AddItem needs and which lasts from one request to the next. A failure while
 * running stops the rest but does not undo files already written. Groups and items are tied
 * together by names derived through SafeName.
 */
#include "platform/progman.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>
#include <QXmlStreamWriter>

#include <utility>

namespace platform {

namespace {

// ---- macro syntax --------------------------------------------------------------------------------

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

bool IsControl(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7f;
}

// Characters that end or break an unquoted argument.
bool IsSyntaxChar(QChar c)
{
    return c == u',' || c == u'"' || c == u'(' || c == u')' || c == u'[' || c == u']';
}

// A recursive-descent reader with i_ as its one cursor: a read method starts at i_ and, on
// success, leaves it just after what it took. The text is held by reference and must outlive the
// reader.
class MacroReader {
public:
    explicit MacroReader(const QString& text) : s_(text) {}

    bool Read(std::vector<ProgmanMacro>* macros, QString* error)
    {
        macros->clear();
        SkipBlanks();
        if (AtEnd())
            return Fail(QStringLiteral("empty request"), error);
        while (!AtEnd()) {
            ProgmanMacro macro;
            if (!ReadMacro(&macro, error))
                return false;
            macros->push_back(std::move(macro));
            SkipBlanks();
        }
        return true;
    }

private:
    bool AtEnd() const { return i_ >= s_.size(); }
    // At the end this gives a null QChar, which matches no syntax character, so text that breaks
    // off runs into the usual "expected" errors: "[A" fails at position 2.
    QChar Peek() const { return AtEnd() ? QChar() : s_[i_]; }
    void SkipBlanks()
    {
        while (!AtEnd() && IsBlank(s_[i_]))
            ++i_;
    }
    bool Fail(const QString& what, QString* error) const
    {
        if (error)
            *error = QStringLiteral("%1 at position %2").arg(what).arg(i_);
        return false;
    }

    bool ReadMacro(ProgmanMacro* macro, QString* error)
    {
        if (Peek() != u'[')
            return Fail(QStringLiteral("\"[\" expected"), error);
        ++i_;
        SkipBlanks();
        while (!AtEnd() && !IsBlank(s_[i_]) && !IsSyntaxChar(s_[i_]) && !IsControl(s_[i_]))
            macro->name += s_[i_++];
        if (macro->name.isEmpty())
            return Fail(QStringLiteral("macro name expected"), error);
        SkipBlanks();
        if (Peek() == u'(') {
            ++i_;
            // An argument is read before the closing parenthesis is looked for, so "()" gives one
            // empty argument and "(a,,b)" gives three; a macro without parentheses has none.
            for (;;) {
                QString arg;
                if (!ReadArgument(&arg, error))
                    return false;
                macro->args.append(arg);
                if (Peek() == u',') {
                    ++i_;
                    continue;
                }
                if (Peek() == u')') {
                    ++i_;
                    break;
                }
                return Fail(QStringLiteral("\",\" or \")\" expected"), error);
            }
            SkipBlanks();
        }
        if (Peek() != u']')
            return Fail(QStringLiteral("\"]\" expected"), error);
        ++i_;
        return true;
    }

    // Reads one argument and the blanks after it; stops before "," or ")".
    bool ReadArgument(QString* arg, QString* error)
    {
        SkipBlanks();
        if (Peek() == u'"') {
            ++i_;
            // Inside quotes, commas, brackets and line breaks are plain text, and a doubled quote
            // stands for one: "a""b" gives a"b. Text after the closing quote, as in "a"b, is
            // refused by ReadMacro.
            for (;;) {
                if (AtEnd())
                    return Fail(QStringLiteral("unterminated quotation"), error);
                QChar c = s_[i_++];
                if (c != u'"') {
                    *arg += c;
                } else if (Peek() == u'"') {
                    *arg += c;
                    ++i_;
                } else {
                    break;
                }
            }
            SkipBlanks();
            return true;
        }
        while (!AtEnd() && s_[i_] != u',' && s_[i_] != u')') {
            QChar c = s_[i_];
            if (IsSyntaxChar(c))
                return Fail(QStringLiteral("quote, bracket or parenthesis in an unquoted argument"), error);
            *arg += c;
            ++i_;
        }
        // Trailing blanks go before the control test, so a line break ahead of "," or ")" is
        // allowed while one in the middle of an unquoted argument is refused.
        while (!arg->isEmpty() && IsBlank(arg->back()))
            arg->chop(1);
        for (QChar c : *arg)
            if (IsControl(c))
                return Fail(QStringLiteral("control character in an unquoted argument"), error);
        return true;
    }

    const QString& s_;
    qsizetype i_ = 0;
};

// ---- checks of names and arguments ----------------------------------------------------------------

bool Is(const ProgmanMacro& macro, const char* name)
{
    return macro.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

bool IsOptionalNumber(const QStringList& args, int index)
{
    if (index >= args.size() || args[index].trimmed().isEmpty())
        return true;
    bool ok = false;
    args[index].trimmed().toInt(&ok);
    return ok;
}

// RunMacro, AddItem and IconFor index and convert arguments without testing them again, so a rule
// dropped here must be added there. error must not be null.
bool CheckMacro(const ProgmanMacro& m, QString* error)
{
    auto fail = [&](const QString& what) {
        *error = m.name + QStringLiteral(": ") + what;
        return false;
    };
    const QStringList& a = m.args;
    if (Is(m, "CreateGroup")) {
        if (a.isEmpty() || a.size() > 3)
            return fail(QStringLiteral("1 to 3 arguments expected"));
        if (a[0].trimmed().isEmpty())
            return fail(QStringLiteral("group name missing"));
        if (!IsOptionalNumber(a, 2))
            return fail(QStringLiteral("common-group flag is not a number"));
        return true;
    }
    if (Is(m, "ShowGroup")) {
        if (a.size() < 2 || a.size() > 3)
            return fail(QStringLiteral("2 or 3 arguments expected"));
        if (a[0].trimmed().isEmpty())
            return fail(QStringLiteral("group name missing"));
        bool ok = false;
        int show = a[1].trimmed().toInt(&ok);
        if (!ok || show < 1 || show > 8)
            return fail(QStringLiteral("show command must be 1 to 8"));
        if (!IsOptionalNumber(a, 2))
            return fail(QStringLiteral("common-group flag is not a number"));
        return true;
    }
    if (Is(m, "AddItem")) {
        if (a.isEmpty() || a.size() > 10)
            return fail(QStringLiteral("1 to 10 arguments expected"));
        if (a[0].trimmed().isEmpty())
            return fail(QStringLiteral("command line missing"));
        // Positions 1, 2 and 6 are the title, icon path and working directory, which may be any
        // text. The message counts from one, so index 3 is reported as argument 4.
        for (int index : {3, 4, 5, 7, 8, 9})
            if (!IsOptionalNumber(a, index))
                return fail(QStringLiteral("argument %1 is not a number").arg(index + 1));
        return true;
    }
    return fail(QStringLiteral("unknown macro"));
}

// ---- file names -----------------------------------------------------------------------------------

// A file-name part for text: no separators, and different texts never give the same part.
QString SafeName(const QString& text)
{
    // Text made of ASCII letters, digits, "-" and "_" up to this length is returned unchanged.
    // Anything else is reduced to such characters and gets part of a hash of the full text, so "My
    // Tools" becomes "My-Tools-" and eight hex digits.
    constexpr qsizetype kMaxLength = 48;
    QString out;
    bool changed = false;
    for (QChar c : text) {
        bool keep = c.unicode() < 0x80 && (c.isLetterOrNumber() || c == u'-' || c == u'_');
        if (keep) {
            out += c;
        } else {
            changed = true;
            if (!out.endsWith(u'-'))
                out += u'-';
        }
    }
    // Dashes that stand for replaced characters are cut from the ends, while a dash the text
    // itself begins or ends with stays. "***" is left empty by this and falls back to "item"
    // below.
    while (out.startsWith(u'-') && !text.startsWith(u'-'))
        out.remove(0, 1);
    while (out.endsWith(u'-') && !text.endsWith(u'-'))
        out.chop(1);
    if (out.size() > kMaxLength) {
        out.truncate(kMaxLength);
        changed = true;
    }
    if (out.isEmpty()) {
        out = QStringLiteral("item");
        changed = true;
    }
    if (changed) {
        QByteArray hash = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex();
        out += u'-' + QString::fromLatin1(hash.left(8));
    }
    return out;
}

// ShowGroup looks for a group under this name, and it prefixes the group's item files, so changing
// it cuts off groups already on disk.
QString GroupBase(const QString& group)
{
    return QStringLiteral("karto-") + SafeName(group);
}

// The same string goes into the menu's Include rule and into an item's Categories; that match is
// what puts the item in the menu.
QString GroupCategory(const QString& group)
{
    return QStringLiteral("X-Progman-") + SafeName(group);
}

// ---- desktop entry values -------------------------------------------------------------------------

// The value as a desktop-entry string; false when it holds a character no entry can carry.
bool EscapeValue(const QString& value, QString* out)
{
    out->clear();
    for (qsizetype i = 0; i < value.size(); ++i) {
        QChar c = value[i];
        // Tab, CR and LF are escaped before the control test below could refuse them. A space is
        // escaped just at the start, where a reader of the file would skip it as padding after
        // "=".
        if (c == u'\\')
            *out += QStringLiteral("\\\\");
        else if (c == u'\n')
            *out += QStringLiteral("\\n");
        else if (c == u'\t')
            *out += QStringLiteral("\\t");
        else if (c == u'\r')
            *out += QStringLiteral("\\r");
        else if (c == u' ' && i == 0)
            *out += QStringLiteral("\\s");
        else if (IsControl(c))
            return false;
        else
            *out += c;
    }
    return true;
}

// Quoting for Exec is one of two layers: EscapeValue later doubles the backslashes written here.
// The argument a\b becomes "a\\b" here and "a\\\\b" in the file.
QString QuoteExecArgument(const QString& arg)
{
    static const QString kReserved = QStringLiteral(" \t\n\r\"'\\><~|&;$*?#()`");
    bool quote = arg.isEmpty();
    for (QChar c : arg)
        quote = quote || kReserved.contains(c);
    QString out;
    if (quote)
        out += u'"';
    for (QChar c : arg) {
        if (quote && (c == u'"' || c == u'`' || c == u'$' || c == u'\\'))
            out += u'\\';
        // A percent sign starts a field code in Exec, so a literal one is doubled, in or out of
        // quotes: 50% becomes 50%%.
        if (c == u'%')
            out += u'%';
        out += c;
    }
    if (quote)
        out += u'"';
    return out;
}

QString ExecValue(const QStringList& argv)
{
    QStringList quoted;
    for (const QString& arg : argv)
        quoted.append(QuoteExecArgument(arg));
    return quoted.join(u' ');
}

// ---- command lines --------------------------------------------------------------------------------

QString Absolute(const QString& path, const QString& workingDirectory)
{
    if (QDir::isAbsolutePath(path))
        return path;
    if (!workingDirectory.isEmpty())
        return workingDirectory + u'/' + path;
    return QDir::current().absoluteFilePath(path);
}

bool SplitAtBlanks(const QString& text, QStringList* tokens)
{
    QString current;
    bool inQuote = false;
    // have tells an empty quoted token from no token, so "" counts as an argument while repeated
    // blanks do not. A quote may open in the middle of a token: a"b c"d gives ab cd.
    bool have = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar c = text[i];
        if (inQuote) {
            if (c != u'"')
                current += c;
            else if (i + 1 < text.size() && text[i + 1] == u'"')
                current += text[++i];
            else
                inQuote = false;
        } else if (c == u' ' || c == u'\t') {
            if (have)
                tokens->append(current);
            current.clear();
            have = false;
        } else if (c == u'"') {
            inQuote = true;
            have = true;
        } else {
            current += c;
            have = true;
        }
    }
    if (inQuote)
        return false;
    if (have)
        tokens->append(current);
    return true;
}

struct Launch {
    QStringList argv;
    QString target; // the program or document, for a default title
};

bool LaunchFor(const QString& commandLine, const QString& workingDirectory, Launch* launch, QString* error)
{
    const QString text = commandLine.trimmed();
    QString program;
    QStringList args;
    // The whole text is tried as a path first, so /opt/My App/run works without quotes when it
    // exists. Otherwise the text is split, and a path with blanks needs quotes, doubled again
    // within a quoted macro argument.
    if (QFileInfo::exists(Absolute(text, workingDirectory))) {
        program = Absolute(text, workingDirectory);
    } else {
        QStringList tokens;
        if (!SplitAtBlanks(text, &tokens) || tokens.isEmpty()) {
            *error = QStringLiteral("AddItem: unbalanced quotation in the command line");
            return false;
        }
        program = tokens.takeFirst();
        args = tokens;
        // A path is made absolute, and a bare name is taken from the working directory if there is
        // such a file; otherwise it stays bare, for lookup on PATH at launch.
        if (program.contains(u'/'))
            program = Absolute(program, workingDirectory);
        else if (!workingDirectory.isEmpty() && QFileInfo(workingDirectory + u'/' + program).isFile())
            program = workingDirectory + u'/' + program;
    }
    launch->target = program;
    QFileInfo info(program);
    // A bare name is left out because QFileInfo would look in the current directory. Directories
    // are tested apart, since their execute bit just means they can be searched. A path that does
    // not exist is treated as a program.
    if (program.contains(u'/') && info.exists() && (info.isDir() || !info.isExecutable())) {
        if (!args.isEmpty()) {
            *error = QStringLiteral("AddItem: a document takes no arguments");
            return false;
        }
        launch->argv = {QStringLiteral("xdg-open"), info.absoluteFilePath()};
        return true;
    }
    // Exec cannot name a program path with "="; one with "%" is valid Exec, but GLib's loader looks
    // the path up before undoing "%%" and drops the entry. Both start through the shell instead.
    if (program.contains(u'=') || program.contains(u'%'))
        launch->argv = {QStringLiteral("/bin/sh"), QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$@\""),
                        program};
    else
        launch->argv = {program};
    // In the shell form program is $0, so arguments appended here become "$@" and are not parsed
    // by the shell.
    launch->argv += args;
    return true;
}

QString IconFor(const QString& iconPath, const QString& iconIndex, const QString& workingDirectory)
{
    if (iconPath.trimmed().isEmpty())
        return {};
    static const QStringList kImageSuffixes = {QStringLiteral("png"), QStringLiteral("svg"),
                                               QStringLiteral("svgz"), QStringLiteral("xpm")};
    QFileInfo info(Absolute(iconPath, workingDirectory));
    if (kImageSuffixes.contains(info.suffix().toLower()) && info.isFile())
        return info.absoluteFilePath();
    // The given file is not a usable image, so images beside it are tried: for /opt/app.ico with
    // index 2, app-2.png, app-2.svg, app-2.svgz and app-2.xpm, then the same suffixes on app. When
    // none is found, AddItem leaves the Icon key out.
    const QString base = info.absolutePath() + u'/' + info.completeBaseName();
    QStringList stems;
    if (!iconIndex.trimmed().isEmpty())
        stems.append(base + u'-' + QString::number(iconIndex.trimmed().toInt()));
    stems.append(base);
    for (const QString& stem : stems)
        for (const QString& suffix : kImageSuffixes)
            if (QFileInfo(stem + u'.' + suffix).isFile())
                return stem + u'.' + suffix;
    return {};
}

// ---- files ----------------------------------------------------------------------------------------

bool WriteFile(const QString& dir, const QString& name, const QByteArray& content, QString* error)
{
    if (!QDir().mkpath(dir)) {
        *error = QStringLiteral("cannot create folder ") + dir;
        return false;
    }
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed open or
    // short write leaves a previous file of this name as it was.
    QSaveFile file(dir + u'/' + name);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
        *error =
            QStringLiteral("cannot write ") + file.fileName() + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}

// Lines "Key=value" of one desktop-entry group; false when a value cannot be written.
bool EntryText(const QList<std::pair<QString, QString>>& keys, QByteArray* out, QString* error)
{
    QString text = QStringLiteral("[Desktop Entry]\n");
    for (const auto& [key, value] : keys) {
        QString escaped;
        if (!EscapeValue(value, &escaped)) {
            *error = QStringLiteral("control character in ") + key;
            return false;
        }
        text += key + u'=' + escaped + u'\n';
    }
    *out = text.toUtf8();
    return true;
}

// Describes a submenu of Applications that takes in whatever carries the group's category, so
// items can be added later without touching the menu file.
QByteArray MenuText(const QString& group)
{
    QByteArray body;
    QXmlStreamWriter xml(&body);
    xml.setAutoFormatting(true);
    xml.writeStartElement(QStringLiteral("Menu"));
    xml.writeTextElement(QStringLiteral("Name"), QStringLiteral("Applications"));
    xml.writeStartElement(QStringLiteral("Menu"));
    xml.writeTextElement(QStringLiteral("Name"), GroupBase(group));
    xml.writeTextElement(QStringLiteral("Directory"), GroupBase(group) + QStringLiteral(".directory"));
    xml.writeStartElement(QStringLiteral("Include"));
    xml.writeTextElement(QStringLiteral("Category"), GroupCategory(group));
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return QByteArrayLiteral("<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/menu-spec/menu-1.0.dtd\">\n") +
           body;
}

} // namespace

ProgmanDirs ProgmanDirs::FromEnvironment()
{
    const QString configured = qEnvironmentVariable("KARTO_APPLICATIONS_DIR");
    if (!configured.isEmpty())
        return {configured, configured + QStringLiteral("/desktop-directories"),
                configured + QStringLiteral("/menus/applications-merged")};
    auto base = [](const char* variable, const QString& fallback) {
        QString value = qEnvironmentVariable(variable);
        // A relative value is treated like an unset one, since the XDG rules count it as invalid.
        return QDir::isAbsolutePath(value) ? value : QDir::homePath() + fallback;
    };
    const QString data = base("XDG_DATA_HOME", QStringLiteral("/.local/share"));
    const QString config = base("XDG_CONFIG_HOME", QStringLiteral("/.config"));
    return {data + QStringLiteral("/applications"), data + QStringLiteral("/desktop-directories"),
            config + QStringLiteral("/menus/applications-merged")};
}

bool ParseProgmanMacros(const QString& request, std::vector<ProgmanMacro>* macros, QString* error)
{
    QString ignored;
    return MacroReader(request).Read(macros, error ? error : &ignored);
}

// The reverse of the quoted branch of ReadArgument: a"b becomes "a""b".
QString QuoteProgmanString(const QString& value)
{
    QString out = value;
    out.replace(u'"', QStringLiteral("\"\""));
    return u'"' + out + u'"';
}

QString QuoteProgmanArgument(const QString& value)
{
    for (QChar c : value)
        if (IsSyntaxChar(c) || IsBlank(c) || IsControl(c))
            return QuoteProgmanString(value);
    return value;
}

ProgmanService::ProgmanService(ProgmanDirs dirs, QObject* parent) : QObject(parent), dirs_(std::move(dirs)) {}

ProgmanService::~ProgmanService() = default;

// Returns 0 when a request is still waiting; the new one is then dropped, not queued.
quint64 ProgmanService::Execute(const QString& request)
{
    if (Busy())
        return 0;
    request_ = request;
    // The work is put off to the event loop so that the caller has this number before Acknowledged
    // is emitted with it.
    pending_ = ++lastTransaction_;
    // The context object cancels the call when the service goes away first.
    QTimer::singleShot(0, this, [this] { Run(); });
    return pending_;
}

void ProgmanService::Run()
{
    std::vector<ProgmanMacro> macros;
    QString error;
    bool ok = ParseProgmanMacros(request_, &macros, &error);
    // Checking the whole list before running any of it keeps a malformed last macro from leaving
    // half the request done.
    for (size_t i = 0; ok && i < macros.size(); ++i)
        ok = CheckMacro(macros[i], &error);
    for (size_t i = 0; ok && i < macros.size(); ++i)
        ok = RunMacro(macros[i], &error);
    lastError_ = ok ? QString() : error;
    // The transaction is closed before the signal goes out, so a slot called at once sees pending_
    // cleared and lastError_ set for this request.
    const quint64 transaction = std::exchange(pending_, 0);
    request_.clear();
    emit Acknowledged(transaction, ok);
}

bool ProgmanService::RunMacro(const ProgmanMacro& macro, QString* error)
{
    if (Is(macro, "CreateGroup"))
        return CreateGroup(macro.args[0].trimmed(), error);
    if (Is(macro, "ShowGroup")) {
        const QString group = macro.args[0].trimmed();
        // The file on disk is the test, so groups created by an earlier process are found too. On
        // failure currentGroup_ keeps its former value.
        if (!QFileInfo(dirs_.directories + u'/' + GroupBase(group) + QStringLiteral(".directory")).isFile()) {
            *error = QStringLiteral("ShowGroup: no group ") + group;
            return false;
        }
        currentGroup_ = group;
        return true;
    }
    return AddItem(macro.args, error);
}

bool ProgmanService::CreateGroup(const QString& group, QString* error)
{
    // The text is built before a file is touched, so a control character in the name creates
    // nothing.
    QByteArray directory;
    if (!EntryText({{QStringLiteral("Type"), QStringLiteral("Directory")}, {QStringLiteral("Name"), group}},
                   &directory, error))
        return false;
    const QString base = GroupBase(group);
    if (!WriteFile(dirs_.directories, base + QStringLiteral(".directory"), directory, error) ||
        !WriteFile(dirs_.menus, base + QStringLiteral(".menu"), MenuText(group), error))
        return false;
    currentGroup_ = group;
    return true;
}

bool ProgmanService::AddItem(const QStringList& args, QString* error)
{
    if (currentGroup_.isEmpty()) {
        *error = QStringLiteral("AddItem: no current group");
        return false;
    }
    auto arg = [&](int index) { return index < args.size() ? args[index] : QString(); };
    const QString workingDirectory = arg(6).trimmed();
    Launch launch;
    if (!LaunchFor(args[0], workingDirectory, &launch, error))
        return false;
    QString title = arg(1);
    // A blank title falls back to the target's name without its last suffix: /docs/guide.v2.pdf
    // gives guide.v2.
    if (title.trimmed().isEmpty())
        title = QFileInfo(launch.target).completeBaseName();

    QList<std::pair<QString, QString>> keys = {{QStringLiteral("Type"), QStringLiteral("Application")},
                                               {QStringLiteral("Name"), title},
                                               {QStringLiteral("Exec"), ExecValue(launch.argv)}};
    if (!workingDirectory.isEmpty())
        keys.append({QStringLiteral("Path"), workingDirectory});
    const QString icon = IconFor(arg(2), arg(3), workingDirectory);
    if (!icon.isEmpty())
        keys.append({QStringLiteral("Icon"), icon});
    keys.append({QStringLiteral("Terminal"), QStringLiteral("false")});
    keys.append({QStringLiteral("Categories"), GroupCategory(currentGroup_) + u';'});

    QByteArray entry;
    if (!EntryText(keys, &entry, error))
        return false;
    // The name comes from group and title, so adding the same title to a group again replaces the
    // earlier item.
    return WriteFile(dirs_.applications,
                     GroupBase(currentGroup_) + u'-' + SafeName(title) + QStringLiteral(".desktop"), entry,
                     error);
}

} // namespace platform
