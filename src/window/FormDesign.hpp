#pragma once
// The main window's controls as designed: one row each, in tab order (the labels, which take no
// focus, last), with the kind, the caption, the place at 96 DPI in a client area of kClientWidth x
// kClientHeight, the anchors, and for a label the box it belongs to (the one place that says which
// label names which box). Both views build their controls from this table and lay them out
// with AnchoredRect; what a toolkit adds to a control (styles, scroll bars, the wrapped caption of
// Label5) stays in its view. Tested by FormDesignTest.cpp.
#include <array>
#include <cstddef>
#include <span>

namespace tw::window {

// The client area as designed, at 96 DPI.
inline constexpr int kClientWidth = 583;
inline constexpr int kClientHeight = 370;
// The smallest client area the views allow, at 96 DPI: narrower, the keyword list and its label,
// which keep their distance from the right edge, would come over the buttons; lower, the lists
// would shrink to nothing.
inline constexpr int kMinClientWidth = kClientWidth;
inline constexpr int kMinClientHeight = 160;

// The controls, numbered in the table's order: the one list of the window's controls. The logic
// names them by it (WindowView), the views make them from their rows, the Win32 view counts its
// control identifiers by it.
enum class FormControl {
    BtnSearch,
    Memo1,
    Edit_From,
    Edit_Dest,
    Edit_Date,
    Memo2,
    CheckBox_Auto,
    Edit_Time_Interval,
    BtnExit,
    Label1,
    Label2,
    Label3,
    Label4,
    Label5,
};

enum class ControlKind { Button, CheckBox, Edit, Memo, Label };

struct FormRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool operator==(const FormRect&) const = default;
};

// What a label is to the box it belongs to.
enum class LabelRole {
    None, // not a label of a box
    Name, // the box's name: assistive technology reads it as the box's name, and it stands right
          // before the box among the window's controls (a screen reader names a box by the label
          // before it)
    Unit, // the unit of the box's value: it stands right after the box
};

// Every control is anchored at the top.
struct ControlDesign {
    FormControl Id;
    const char* Name; // the control's name in both views
    ControlKind Kind;
    const char16_t* Caption; // empty for the boxes
    FormRect Bounds;         // at 96 DPI, in the client area
    bool AnchorLeft, AnchorRight, AnchorBottom;
    LabelRole Role = LabelRole::None; // labels: what this one is to its box
    FormControl Box{};                // with a role: the box this label belongs to
};

// clang-format off
inline constexpr ControlDesign kFormDesign[] = {
    // id                            name                  kind                   caption                 left top width height  anchors: left right bottom
    // and for a label: its role, its box
    {FormControl::BtnSearch,         "BtnSearch",          ControlKind::Button,   u"手动搜索数据",        {297, 32,  89,  21},  true,  false, false},
    {FormControl::Memo1,             "Memo1",              ControlKind::Memo,     u"",                    {8,   59,  459, 303}, true,  true,  true},
    {FormControl::Edit_From,         "Edit_From",          ControlKind::Edit,     u"",                    {50,  6,   103, 20},  true,  false, false},
    {FormControl::Edit_Dest,         "Edit_Dest",          ControlKind::Edit,     u"",                    {215, 6,   98,  20},  true,  false, false},
    {FormControl::Edit_Date,         "Edit_Date",          ControlKind::Edit,     u"",                    {358, 6,   109, 20},  true,  false, false},
    {FormControl::Memo2,             "Memo2",              ControlKind::Memo,     u"",                    {473, 59,  103, 303}, false, true,  true},
    {FormControl::CheckBox_Auto,     "CheckBox_Auto",      ControlKind::CheckBox, u"自动搜索数据，间隔",  {8,   35,  137, 17},  true,  false, false},
    {FormControl::Edit_Time_Interval,"Edit_Time_Interval", ControlKind::Edit,     u"",                    {148, 33,  82,  20},  true,  false, false},
    {FormControl::BtnExit,           "BtnExit",            ControlKind::Button,   u"退出",                {392, 32,  75,  21},  true,  false, false},
    {FormControl::Label1,            "Label1",             ControlKind::Label,    u"起始地",              {8,   10,  36,  12},  true,  false, false,
     LabelRole::Name, FormControl::Edit_From},
    {FormControl::Label2,            "Label2",             ControlKind::Label,    u"目的地",              {176, 10,  36,  12},  true,  false, false,
     LabelRole::Name, FormControl::Edit_Dest},
    {FormControl::Label3,            "Label3",             ControlKind::Label,    u"时间",                {329, 10,  24,  12},  true,  false, false,
     LabelRole::Name, FormControl::Edit_Date},
    {FormControl::Label4,            "Label4",             ControlKind::Label,    u"秒",                  {236, 38,  12,  12},  true,  false, false,
     LabelRole::Unit, FormControl::Edit_Time_Interval},
    // Wraps inside its box.
    {FormControl::Label5,            "Label5",             ControlKind::Label,
     u"根据车票组URL或电话的关键字排除不需要的车票，每个关键字占一行：",                                 {473, 8,   102, 48},  false, true,  false,
     LabelRole::Name, FormControl::Memo2},
};
// clang-format on

inline constexpr std::size_t kFormControlCount = std::size(kFormDesign);

// The row of 'id'.
constexpr const ControlDesign& Design(FormControl id) {
    return kFormDesign[static_cast<std::size_t>(id)];
}

// The controls in tab order, each label beside its box: a label of a name right before it, a label
// of a unit right after it; labels of no box last. The Win32 view makes its controls in this order,
// which is their z-order; labels take no focus, so the tab order stays the table's.
std::array<FormControl, kFormControlCount> LabelledOrder();

// The place of a control in a client area dw wider and dh taller than designed ('design' as placed
// at the view's scale): a control anchored right keeps its distance from the right edge (and grows
// when it is anchored left too); one anchored at the bottom grows with the height. Widths and
// heights never fall below 0.
FormRect AnchoredRect(const ControlDesign& design, int dw, int dh);

} // namespace tw::window
