#pragma once
// TInfofenster: the wait window shown while the reference list searches: a borderless window
// that stays on top in the centre of the screen with a picture, the caller's text and
// "Bitte warten ...". One global instance, Infofenster, for the whole run.
//
// Caller protocol: show it without a modal loop, set Label1's caption, repaint it, do the work,
// close it. InfoWindowScope does these steps for a block of work.
#include <QString>
#include <QWidget>

class QFrame;
class QLabel;

namespace platform {
class BevelPanel;
}

class TInfofenster : public QWidget {
    Q_OBJECT
public:
    explicit TInfofenster(QWidget* parent = nullptr);

    platform::BevelPanel* Panel1;
    QLabel* Image1;
    QLabel* Label1; // the caller's text
    QFrame* Bevel1;
    QLabel* Label2; // "Bitte warten ..."
};

// The wait window while it exists (owned by this unit). CreateInfofenster makes it (freeing a
// previous one) at start-up; it is freed when the application's loop ends or by FreeInfofenster,
// which must run before the application object goes.
extern TInfofenster* Infofenster;
void CreateInfofenster();
void FreeInfofenster();

// Shows Infofenster (when it exists) with `text` for the life of the scope and closes it after.
class InfoWindowScope {
public:
    explicit InfoWindowScope(const QString& text);
    ~InfoWindowScope();
    InfoWindowScope(const InfoWindowScope&) = delete;
    InfoWindowScope& operator=(const InfoWindowScope&) = delete;
};
