// FormLayoutTest.cpp: the anchor rule that both windows follow when they are resized.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "ui/FormLayout.h"

namespace tarvik {
namespace {

// Each row gives a rectangle as designed, its anchored edges, the window's growth and the
// rectangle Anchored must return. The four numbers read as left, top, width and height: growth of
// 145 turns the memo's width 537 into 682.
struct AnchorCase {
    const char* name;
    TRect designed;
    unsigned anchors;
    int growX, growY;
    TRect placed;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace;
// without it a failing row prints as raw bytes.
void PrintTo(const AnchorCase& c, std::ostream* os) { *os << c.name; }

class AnchoredTest : public testing::TestWithParam<AnchorCase> {};

TEST_P(AnchoredTest, FollowsTheAnchoredEdges) {
    const AnchorCase& c = GetParam();
    EXPECT_EQ(Anchored(c.designed, c.anchors, c.growX, c.growY), c.placed);
}

constexpr unsigned kAll = kAnchorLeft | kAnchorTop | kAnchorRight | kAnchorBottom;

// With both opposite edges anchored the size takes the growth, with the far edge alone the
// position does, and otherwise that axis stays put: RightOnlyMoves shifts from 10 to 5 but ignores
// the 7. Shrinking stops at zero: 409 - 500 gives width 0, not -91.
INSTANTIATE_TEST_SUITE_P(
    Table, AnchoredTest,
    testing::Values(
        AnchorCase{"MemoStretchesBothWays", {8, 8, 537, 195}, kAll, 145, 101, {8, 8, 682, 296}},
        AnchorCase{"ButtonFollowsTheBottom",
                   {8, 301, 121, 25},
                   kAnchorLeft | kAnchorBottom,
                   145,
                   101,
                   {8, 402, 121, 25}},
        AnchorCase{"DataFieldStretchesRight",
                   {136, 305, 409, 21},
                   kAnchorLeft | kAnchorRight | kAnchorBottom,
                   145,
                   101,
                   {136, 406, 554, 21}},
        AnchorCase{"NeverBelowZeroWidth",
                   {136, 305, 409, 21},
                   kAnchorLeft | kAnchorRight | kAnchorBottom,
                   -500,
                   0,
                   {136, 305, 0, 21}},
        AnchorCase{"RightOnlyMoves", {10, 10, 20, 20}, kAnchorRight, -5, 7, {5, 10, 20, 20}},
        AnchorCase{"NoAnchorsStays", {10, 10, 20, 20}, 0, 50, 50, {10, 10, 20, 20}}),
    [](const auto& test) { return test.param.name; });

// Both windows take their tab order from here: by the tab order numbers 0, 1, 2 and 4, not by
// the table's order of the controls.
TEST(TabOrderTest, FollowsTheTabOrderNumbers) {
    std::vector<std::u16string_view> names;
    for (const TControlLayout* control : kTabOrder) names.push_back(control->name);
    EXPECT_EQ(names,
              (std::vector<std::u16string_view>{u"addrEdit", u"dataEdit", u"writeBtn", u"Memo1"}));
}

}  // namespace
}  // namespace tarvik
