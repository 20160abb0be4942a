// The window's controls as designed: the anchors, the order both views create them in, and which
// label belongs to which box.
#include "window/FormDesign.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

namespace tw::window {
// Lives in FormRect's namespace because GoogleTest finds PrintTo by argument-dependent lookup; a
// failed comparison then shows the four numbers instead of raw bytes.
void PrintTo(const FormRect& r, std::ostream* out) {
    *out << "{" << r.Left << ", " << r.Top << ", " << r.Width << ", " << r.Height << "}";
}
} // namespace tw::window

using namespace tw::window;

TEST(FormDesignTest, AnchoredRectFollowsTheAnchors) {
    constexpr FormRect kBox{10, 20, 100, 50};
    struct Case {
        const char* What;
        bool Left, Right, Bottom;
        int Dw, Dh;
        FormRect Expected;
    };
    // Worked from kBox: with Dw 40, left and right anchors give width 100 + 40 = 140, while right
    // alone gives left 10 + 40 = 50. Bottom with Dh 30 gives height 50 + 30 = 80, and the top
    // stays at 20 throughout. With -150 and -80 the sums fall below zero, so both sizes are held
    // at 0.
    const Case cases[] = {
        {"left only: stays put", true, false, false, 40, 30, kBox},
        {"left and right: grows with the width", true, true, false, 40, 30, {10, 20, 140, 50}},
        {"right only: keeps its distance from the right edge", false, true, false, 40, 30, {50, 20, 100, 50}},
        {"right only, narrower area: moves left", false, true, false, -40, 0, {-30, 20, 100, 50}},
        {"bottom: grows with the height", true, false, true, 40, 30, {10, 20, 100, 80}},
        {"all three", true, true, true, -30, -20, {10, 20, 70, 30}},
        {"neither size below 0", true, true, true, -150, -80, {10, 20, 0, 0}},
        {"right and bottom: moves and grows", false, true, true, 5, 7, {15, 20, 100, 57}},
        {"designed size: unchanged", true, true, true, 0, 0, kBox},
    };
    for (const Case& c : cases) {
        const ControlDesign design{
            FormControl::Memo1, "Memo1", ControlKind::Memo, u"", kBox, c.Left, c.Right, c.Bottom};
        EXPECT_EQ(AnchoredRect(design, c.Dw, c.Dh), c.Expected) << c.What;
    }
}

TEST(FormDesignTest, LabelsComeLastInTabOrder) {
    // Both views create the controls in the table's order, which is the tab order; labels take no
    // focus and follow every control that does.
    bool label = false;
    for (const ControlDesign& c : kFormDesign) {
        if (label) {
            EXPECT_EQ(c.Kind, ControlKind::Label) << c.Name;
        }
        // Set after the check, so the first label passes unchecked and everything behind it must
        // be a label too.
        label = label || c.Kind == ControlKind::Label;
    }
}

TEST(FormDesignTest, EachLabelBelongsToABoxAndNoBoxIsNamedTwice) {
    // A box named by two labels would be read out by one of them and placed before one of them.
    for (const ControlDesign& c : kFormDesign) {
        if (c.Kind == ControlKind::Label) {
            EXPECT_NE(c.Role, LabelRole::None) << c.Name << " belongs to no box";
            // The box a label points at must take text, an edit box or a memo; a label that points
            // at another label fails here.
            const ControlKind box = Design(c.Box).Kind;
            EXPECT_TRUE(box == ControlKind::Edit || box == ControlKind::Memo)
                << c.Name << " labels " << Design(c.Box).Name;
        } else {
            EXPECT_EQ(c.Role, LabelRole::None) << c.Name << " is no label";
        }
        // Only labels with the Name role count, so a Unit label may share the box with a naming
        // one.
        const auto names = std::count_if(std::begin(kFormDesign), std::end(kFormDesign), [&](const ControlDesign& l) {
            return l.Kind == ControlKind::Label && l.Role == LabelRole::Name && l.Box == c.Id;
        });
        // Zero is allowed: a control need not have a naming label.
        EXPECT_LE(names, 1) << c.Name << " is named by " << names << " labels";
    }
}

TEST(FormDesignTest, LabelledOrderPutsEachLabelBesideItsBoxAndKeepsTheTabOrder) {
    const auto order = LabelledOrder();
    // Position in the order; a missing id gives order.size(), and the count check below reports
    // it.
    auto at = [&](FormControl id) { return std::find(order.begin(), order.end(), id) - order.begin(); };
    for (const ControlDesign& c : kFormDesign) {
        EXPECT_EQ(std::count(order.begin(), order.end(), c.Id), 1) << c.Name;
        if (c.Role == LabelRole::Name) {
            EXPECT_EQ(at(c.Id) + 1, at(c.Box)) << c.Name << " right before " << Design(c.Box).Name;
        }
        if (c.Role == LabelRole::Unit) {
            // After its box, with nothing but labels between.
            EXPECT_GT(at(c.Id), at(c.Box)) << c.Name;
            // Walks the positions strictly between the box and its unit label, where another label
            // may stand but a control that takes focus may not.
            for (auto i = at(c.Box) + 1; i < at(c.Id); ++i) {
                EXPECT_EQ(Design(order[static_cast<std::size_t>(i)]).Kind, ControlKind::Label) << c.Name;
            }
        }
    }
    // Without the labels, the table's order: the tab order.
    std::vector<FormControl> focusable;
    for (const FormControl id : order)
        if (Design(id).Kind != ControlKind::Label)
            focusable.push_back(id);
    std::vector<FormControl> designed;
    for (const ControlDesign& c : kFormDesign)
        if (c.Kind != ControlKind::Label)
            designed.push_back(c.Id);
    // Comparing whole lists catches a control out of order as well as one dropped or doubled.
    EXPECT_EQ(focusable, designed);
}

TEST(FormDesignTest, AtTheSmallestSizeNoControlCoversAnotherAndTheListsKeepLines) {
    // Added to the designed size, these two give the smallest client area, so AnchoredRect returns
    // each control's place there.
    constexpr int kDw = kMinClientWidth - kClientWidth;
    constexpr int kDh = kMinClientHeight - kClientHeight;
    constexpr int kListLines = 4; // lines of 12 pixels a list keeps at least
    for (std::size_t i = 0; i < kFormControlCount; ++i) {
        const FormRect a = AnchoredRect(kFormDesign[i], kDw, kDh);
        EXPECT_GE(a.Left, 0) << kFormDesign[i].Name;
        EXPECT_LE(a.Left + a.Width, kMinClientWidth) << kFormDesign[i].Name;
        EXPECT_LE(a.Top + a.Height, kMinClientHeight) << kFormDesign[i].Name;
        if (kFormDesign[i].Kind == ControlKind::Memo) {
            EXPECT_GE(a.Height, kListLines * 12) << kFormDesign[i].Name;
        }
        // Starts at i + 1 so that each pair is compared once and no control with itself.
        for (std::size_t j = i + 1; j < kFormControlCount; ++j) {
            const FormRect b = AnchoredRect(kFormDesign[j], kDw, kDh);
            // Two rectangles are apart when one ends at or before the other's start in either
            // direction. Touching edges pass: a control at 10 with width 100 ends at 110, and a
            // neighbour may start at 110.
            const bool apart = a.Left + a.Width <= b.Left || b.Left + b.Width <= a.Left || a.Top + a.Height <= b.Top ||
                               b.Top + b.Height <= a.Top;
            EXPECT_TRUE(apart) << kFormDesign[i].Name << " and " << kFormDesign[j].Name;
        }
    }
}
