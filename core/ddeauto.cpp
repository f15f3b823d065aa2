/*
 * Turns group and item requests into Program Manager macro text and hands it to a ProgmanService,
 * its own or one passed in. Each request replaces MacroLines, and ExecuteMacroLines sends them
 * joined as one string. A true result means only that a transaction number came back; for group
 * creation a later refusal arrives through OnAcknowledged and is shown as an error.
 */
#include "core/ddeauto.h"

#include "platform/messagebox.h"

#include <QApplication>
#include <QWidget>

namespace {

const QString kCreateGroupFailed = QStringLiteral("CreateGroup Failed");

// Error message with an OK button, over the owning window when there is one.
void ErrorBox(QObject* owner, const QString& text)
{
    QWidget* parent = qobject_cast<QWidget*>(owner);
    platform::MessageBox(parent, text, QApplication::applicationName(), platform::MessageButtons::Ok,
                         platform::MessageIcon::Error);
}

} // namespace

// The other constructor gets no service and so connects nothing; the signal is connected here once
// the service exists.
TDDEAuto::TDDEAuto(QObject* Owner) : TDDEAuto(Owner, nullptr)
{
    ownService_ = std::make_unique<platform::ProgmanService>(platform::ProgmanDirs::FromEnvironment());
    service_ = ownService_.get();
    connect(service_, &platform::ProgmanService::Acknowledged, this, &TDDEAuto::OnAcknowledged);
}

TDDEAuto::TDDEAuto(QObject* Owner, platform::ProgmanService* Service) : QObject(Owner), service_(Service)
{
    if (service_)
        connect(service_, &platform::ProgmanService::Acknowledged, this, &TDDEAuto::OnAcknowledged);
}

TDDEAuto::~TDDEAuto() = default;

bool TDDEAuto::DDECreateGroup(const QString& Group)
{
    MacroLines = {QStringLiteral("[CreateGroup(") + platform::QuoteProgmanArgument(Group) +
                  QStringLiteral(")]")};
    // 0 means that no transaction was started. Any other number is kept so that OnAcknowledged can
    // recognise the answer to this call.
    createGroupTransaction_ = ExecuteMacroLines();
    if (createGroupTransaction_ == 0)
        ShowError(kCreateGroupFailed);
    return createGroupTransaction_ != 0;
}

bool TDDEAuto::DDEShowGroup(const QString& Group, const QString& ShowCommand)
{
    MacroLines = {QStringLiteral("[ShowGroup(") + platform::QuoteProgmanArgument(Group) + u',' +
                  platform::QuoteProgmanArgument(ShowCommand) + QStringLiteral(")]")};
    return ExecuteMacroLines() != 0;
}

// Sends all steps as one transaction, with the group created and shown before the item is added.
// The empty fields after the icon index keep the working directory in its place: index 0 yields
// 0,,, and then the directory.
bool TDDEAuto::DDEAddItem(const QString& Group, const ProgmanItem& Item)
{
    const QString group = platform::QuoteProgmanArgument(Group);
    MacroLines = {
        QStringLiteral("[CreateGroup(") + group + QStringLiteral(")][ShowGroup(") + group +
            QStringLiteral(",4)]"),
        QStringLiteral("[Additem(") + platform::QuoteProgmanArgument(Item.CommandLine) + u',' +
            platform::QuoteProgmanString(Item.Caption) + u',' +
            platform::QuoteProgmanArgument(Item.IconFile) + u',' + QString::number(Item.IconIndex) +
            QStringLiteral(",,,") + platform::QuoteProgmanArgument(Item.WorkingDirectory) +
            QStringLiteral(")]"),
        QStringLiteral("[ShowGroup(") + group + QStringLiteral(",6)]"),
    };
    return ExecuteMacroLines() != 0;
}

quint64 TDDEAuto::ExecuteMacroLines()
{
    if (!service_)
        return 0;
    return service_->Execute(MacroLines.join(QStringLiteral("\r\n")));
}

// Answers to other macros are ignored. Clearing the number first keeps a repeated answer from
// reporting the failure twice.
void TDDEAuto::OnAcknowledged(quint64 transaction, bool accepted)
{
    if (transaction != createGroupTransaction_)
        return;
    createGroupTransaction_ = 0;
    if (!accepted)
        ShowError(kCreateGroupFailed);
}

void TDDEAuto::ShowError(const QString& text)
{
    if (message_)
        message_(text);
    else
        ErrorBox(parent(), text);
}
