#pragma once
// The conversation with Program Manager: creates a program group, shows it and adds program items
// by sending Program Manager's command macros (the macro syntax and what the desktop makes of the
// macros are in platform/progman.h).
//
// Each operation replaces MacroLines with the lines of its request and sends them, joined with
// CR LF, as one asynchronous execute request. While the previous request is unacknowledged, or
// when no Program Manager is there, a request is refused at once. A refused DDECreateGroup shows
// "CreateGroup Failed" (also when Program Manager refuses it in its acknowledgement); the other two
// operations stay silent. The caller goes on either way.
//
// Arguments are written as they stand when plain; a value holding a comma, quote, bracket,
// parenthesis or blank goes in double quotes with inner quotes doubled, so it reaches Program
// Manager unchanged. The item title is always quoted.
#include "platform/progman.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// One program item, passed to DDEAddItem.
struct ProgmanItem {
    QString Caption;          // the item's title
    QString CommandLine;      // program (and arguments) or document that the item starts
    QString WorkingDirectory; // the item's working directory
    QString IconFile;         // file that holds the item's icon
    qint32 IconIndex = 0;     // number of the icon in IconFile, from 0
};

class TDDEAuto : public QObject {
    Q_OBJECT
public:
    // Opens the conversation with this desktop's Program Manager (platform::ProgmanDirs::
    // FromEnvironment()); the stand-in lives as long as this object.
    explicit TDDEAuto(QObject* Owner = nullptr);
    // Talks to Service, which this object does not own; when Service is null or goes away, there
    // is no Program Manager and every request is refused.
    TDDEAuto(QObject* Owner, platform::ProgmanService* Service);
    ~TDDEAuto() override;

    // The macro lines of the last request.
    QStringList MacroLines;

    // Each returns true when the request was handed over, false when it was refused at once.
    // "[CreateGroup(" Group ")]"
    bool DDECreateGroup(const QString& Group);
    // "[ShowGroup(" Group "," ShowCommand ")]"
    bool DDEShowGroup(const QString& Group, const QString& ShowCommand);
    // "[CreateGroup(" Group ")][ShowGroup(" Group ",4)]",
    // "[Additem(" CommandLine "," "Caption" "," IconFile "," IconIndex ",,," WorkingDirectory ")]",
    // "[ShowGroup(" Group ",6)]"
    bool DDEAddItem(const QString& Group, const ProgmanItem& Item);

    // Replaces the error message box (tests collect the texts instead); an empty function
    // restores the box.
    using MessageFunction = std::function<void(const QString& text)>;
    void SetMessageFunction(MessageFunction show) { message_ = std::move(show); }

private:
    quint64 ExecuteMacroLines();
    void OnAcknowledged(quint64 transaction, bool accepted);
    void ShowError(const QString& text);

    std::unique_ptr<platform::ProgmanService> ownService_;
    QPointer<platform::ProgmanService> service_;
    quint64 createGroupTransaction_ = 0;
    MessageFunction message_;
};
