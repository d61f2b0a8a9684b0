// Drawing 1 beneath the changes: which pane pixels take it, and in which colour.

#include "viewer/Underlay.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF, kBlack = 0xFF000000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

TEST(Underlay, WhitePanePixelsTakeDrawing1LightenedOthersKeepTheirColour) {
    EXPECT_EQ(viewer::UnderlayColor(kBlack), 0xFFC0C0C0u);
    EXPECT_EQ(viewer::UnderlayColor(kWhite), kWhite);
    EXPECT_EQ(viewer::UnderlayColor(0x00804020u), 0x00E0D0C8u) << "each channel three quarters to white, X kept";

    // pane:      white  white  green  blue   white
    // drawing 1: black  white  black  black  red
    std::vector<uint32_t> pane = {kWhite, kWhite, kGreen, kBlue, kWhite};
    const std::vector<uint32_t> drawing1 = {kBlack, kWhite, kBlack, kBlack, 0xFFFF0000};
    viewer::UnderlayRow(pane, drawing1);
    const std::vector<uint32_t> expected = {0xFFC0C0C0, kWhite, kGreen, kBlue, 0xFFFFC0C0};
    EXPECT_EQ(pane, expected);

    // The X byte of a pane pixel is its own, whatever the drawing's.
    std::vector<uint32_t> noX = {0x00FFFFFF};
    viewer::UnderlayRow(noX, std::vector<uint32_t>{kBlack});
    EXPECT_EQ(noX[0], 0x00C0C0C0u);
    std::vector<uint32_t> empty;
    viewer::UnderlayRow(empty, std::vector<uint32_t>{});
}

} // namespace
