#pragma once
// Program Manager for this desktop: the command interface that installers used to create a program
// group and put items into it, carried out as freedesktop menu entries.
//
// A request is a text of macros, usually one macro line per line, lines joined with CR LF:
//   [CreateGroup(Karto)][ShowGroup(Karto,4)]
//   [Additem(/opt/karto/karto,"Karto Literaturdatenbank",/opt/karto/karto,0,,,/opt/karto)]
// Syntax: each macro is "[" name "(" arguments ")" "]", the argument list optional; blanks and line
// breaks may stand between macros and around arguments. Arguments are separated by commas. An
// argument in double quotes is taken literally (commas, brackets, parentheses, line breaks kept), a
// double quote inside it is written twice. An argument without quotes is trimmed of blanks and may
// not hold quotes, brackets, parentheses or control characters. Macro names compare without regard
// to case. Backslashes have no special meaning anywhere.
//
// Commands (published argument lists; arguments the desktop has no use for are checked and ignored):
//   CreateGroup(GroupName[,GroupPath[,CommonGroupFlag]])  creates or refreshes the menu folder and
//                                                         makes it the current group
//   ShowGroup(GroupName,ShowCommand[,CommonGroupFlag])    ShowCommand 1..8; the folder must exist;
//                                                         makes it the current group, shows nothing
//   AddItem(CmdLine[,Name[,IconPath[,IconIndex[,xPos,yPos[,DefDir[,HotKey[,fMinimize[,fSeparate]]]]]]]])
//                                                         writes a desktop entry into the current group
//
// What goes where (see ProgmanDirs): for group G and item title T, with S(x) a file-name-safe form
// of x (letters, digits, "-" and "_" kept, other runs become "-", and when anything had to change an
// 8-digit hash of the exact text is appended, so different texts never share a file):
//   <directories>/karto-S(G).directory   Type=Directory, Name=G
//   <menus>/karto-S(G).menu              a submenu of Applications holding category X-Progman-S(G)
//   <applications>/karto-S(G)-S(T).desktop   Type=Application, Name=T, Exec, Path=DefDir, Icon,
//                                        Categories=X-Progman-S(G);  (the same title again replaces it)
//
// How an item's command line becomes the Exec argument vector (relative paths are taken against
// DefDir, or against the current directory when DefDir is empty):
//   1. When the whole command line (trimmed) names an existing file or directory, it is that one path,
//      blanks and all, without arguments.
//   2. Otherwise it is split at blanks into program and arguments; a double-quoted part keeps its
//      blanks (the quotes are removed, "" inside quotes is one quote). A program without "/" that
//      exists in DefDir is taken from there; any other name without "/" is looked up in PATH.
//   3. A program that is an existing file without execute permission, or a directory, is a document:
//      Exec is "xdg-open <absolute path>"; a document with arguments is refused.
//   4. A program path holding "=" (which Exec cannot name) or "%" (which GLib-based desktops
//      cannot find) is started through /bin/sh -c 'exec "$0" "$@"' <program> <arguments>.
// Every argument is written with the desktop-entry quoting (double quotes around any argument with a
// reserved character, backslash before " ` $ \, "%" doubled, then the string escapes \\ \n \t \r), so
// no character of a path or argument can change the command that runs.
//
// Icon: IconPath itself when it is a .png/.svg/.svgz/.xpm file; otherwise beside it, the first of
// <dir>/<base>-<IconIndex>.<ext> and <dir>/<base>.<ext> that exists (base: the file name without its
// last suffix); no Icon key when none exists.
#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

namespace platform {

// The three folders the stand-in writes into. It creates them when missing.
struct ProgmanDirs {
    QString applications; // desktop entries of the items
    QString directories;  // folder descriptions
    QString menus;        // merged menu files that make the folders appear in the menu

    // With $KARTO_APPLICATIONS_DIR set: entries there, descriptions in its desktop-directories/,
    // menus in its menus/applications-merged/ (nothing lands in the user's own menu).
    // Otherwise: $XDG_DATA_HOME/applications, $XDG_DATA_HOME/desktop-directories and
    // $XDG_CONFIG_HOME/menus/applications-merged, where an unset or relative XDG_DATA_HOME means
    // ~/.local/share and an unset or relative XDG_CONFIG_HOME means ~/.config.
    static ProgmanDirs FromEnvironment();
};

// One parsed macro: its name as written and its arguments with quoting undone.
struct ProgmanMacro {
    QString name;
    QStringList args;
    bool operator==(const ProgmanMacro&) const = default;
};

// Parses a whole request into its macros, in order. Returns false and sets *error (when given) on
// any syntax fault or when the request holds no macro; *macros is then unspecified. Checks syntax
// only: names and argument counts are checked when the request runs.
bool ParseProgmanMacros(const QString& request, std::vector<ProgmanMacro>* macros, QString* error = nullptr);

// The argument as a client writes it into a macro so that the parser gives back exactly value: as it
// stands when it holds no comma, quote, bracket, parenthesis or blank/control character, otherwise
// in double quotes with inner quotes doubled. An empty value stays empty.
QString QuoteProgmanArgument(const QString& value);
// The value always in double quotes, inner quotes doubled (item titles are written so).
QString QuoteProgmanString(const QString& value);

// The Program Manager stand-in. One request is in flight at a time: Execute hands it over and
// returns at once; the macros run later from the event loop, and Acknowledged then reports the
// outcome. Lives in the thread that runs its event loop; not thread-safe.
class ProgmanService : public QObject {
    Q_OBJECT
public:
    explicit ProgmanService(ProgmanDirs dirs, QObject* parent = nullptr);
    ~ProgmanService() override;

    // Starts an execute transaction and returns its number (1, 2, ...), or 0 when the request is
    // refused at once because the previous transaction has not been acknowledged yet (nothing is
    // done then, and no Acknowledged follows). Accepted transactions are acknowledged exactly once,
    // never from inside Execute.
    //
    // When the transaction runs: a request with a syntax fault, an unknown macro, a wrong argument
    // count or a malformed number is refused as a whole before anything is written. Otherwise the
    // macros run in order; the first that fails (ShowGroup of a missing folder, AddItem without a
    // current group or with a command line that cannot be started, a file that cannot be written)
    // stops the request and refuses it, leaving what the earlier macros wrote. Files are replaced
    // atomically, so none is ever left half-written.
    quint64 Execute(const QString& request);

    // True from an accepted Execute until its acknowledgement is emitted.
    bool Busy() const { return pending_ != 0; }
    // Why the last acknowledged transaction was refused; empty when it was accepted.
    const QString& LastError() const { return lastError_; }
    const ProgmanDirs& Dirs() const { return dirs_; }

signals:
    // Emitted from the event loop once per accepted Execute. Busy() is already false, so a
    // receiver may send the next request.
    void Acknowledged(quint64 transaction, bool accepted);

private:
    void Run();
    bool RunMacro(const ProgmanMacro& macro, QString* error);
    bool CreateGroup(const QString& group, QString* error);
    bool AddItem(const QStringList& args, QString* error);

    ProgmanDirs dirs_;
    QString request_;
    quint64 pending_ = 0;
    quint64 lastTransaction_ = 0;
    QString lastError_;
    QString currentGroup_;
};

} // namespace platform
