/*
 * Checks the control table at compile time, derives from it the order that sets labels beside
 * their boxes, and fits single controls to a resized client area.
 */
#include "window/FormDesign.hpp"

#include <algorithm>

namespace tw::window {

namespace {

constexpr bool RowsInIdOrder() {
    for (std::size_t i = 0; i < kFormControlCount; ++i)
        if (static_cast<std::size_t>(kFormDesign[i].Id) != i)
            return false;
    return true;
}
// Design() indexes the table by id without a search, so a misplaced row would hand out another
// control's design.
static_assert(RowsInIdOrder(), "each row of kFormDesign stands at its FormControl's number");

} // namespace

std::array<FormControl, kFormControlCount> LabelledOrder() {
    std::array<FormControl, kFormControlCount> order{};
    std::size_t n = 0;
    // A label with a role is placed only here: its Box must name a row that is no label, or the
    // array's tail stays BtnSearch, the zero value.
    auto labelsOf = [&](FormControl box, LabelRole role) {
        for (const ControlDesign& label : kFormDesign)
            if (label.Kind == ControlKind::Label && label.Role == role && label.Box == box)
                order[n++] = label.Id;
    };
    for (const ControlDesign& design : kFormDesign) {
        if (design.Kind == ControlKind::Label)
            continue;
        labelsOf(design.Id, LabelRole::Name);
        order[n++] = design.Id;
        labelsOf(design.Id, LabelRole::Unit);
    }
    for (const ControlDesign& label : kFormDesign)
        if (label.Kind == ControlKind::Label && label.Role == LabelRole::None)
            order[n++] = label.Id;
    return order;
}

FormRect AnchoredRect(const ControlDesign& design, int dw, int dh) {
    FormRect r = design.Bounds;
    // With dw = 100, Memo1 widens from 459 to 559, while Memo2 stays 103 wide and moves from 473
    // to 573.
    if (design.AnchorRight && design.AnchorLeft)
        r.Width = std::max(0, r.Width + dw);
    else if (design.AnchorRight)
        r.Left += dw;
    if (design.AnchorBottom)
        r.Height = std::max(0, r.Height + dh);
    return r;
}

} // namespace tw::window
