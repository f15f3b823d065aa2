#pragma once
// The record editor's two layouts as geometry tables: the normal one (client 650 x 564) and the
// 640x480 one (client 562 x 433), with the colours, help contexts and hints of the inputs. The
// form (records/editor/me_768.h) places its controls from here; nothing here knows widgets.
#include "platform/formgeometry.h"
#include "records/editor/editorfields.h"

#include <QColor>
#include <QSize>
#include <QString>

#include <vector>

struct EditorPlace {
    platform::Geometry normal;
    platform::Geometry small;
    const platform::Geometry& In(bool smallMask) const { return smallMask ? small : normal; }
};

struct InputLook {
    EditorPlace place;
    QColor background;
    QColor text;
    int helpContext;   // 0: none
    const char* label; // the label before the input (nullptr: none)
};
const InputLook& LookOf(EditorInput input);
// The hint of an input ("" for the edition).
QString InputHint(EditorInput input);

struct LabelPlace {
    const char* name;
    const char* caption;
    EditorPlace place;
};
const std::vector<LabelPlace>& EditorLabels();

struct NamedPlace {
    const char* name;
    EditorPlace place;
};
// Bevel1..Bevel4 (height 3), and the bottom row: BitBtn2 and SpeedButton1..SpeedButton8.
const std::vector<NamedPlace>& EditorBevels();
const std::vector<NamedPlace>& EditorButtons();

// The special-character panel and its 32 buttons (index 0..31 for Button1..Button32).
platform::Geometry SpecialPanelGeometry(bool smallMask);
platform::Geometry SpecialButtonGeometry(int index, bool smallMask);

QSize EditorClientSize(bool smallMask);
// The form's width while the panel shows: the panel's right edge plus its gap.
int EditorWidthWithPanel(bool smallMask);

// The colours of the black-and-white variant for edit boxes, the title continuation and the
// edition.
inline const QColor kBlackWhiteText = Qt::black;
inline const QColor kBlackWhiteBackground = Qt::white;
