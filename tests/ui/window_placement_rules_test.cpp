// The stored window placement: reading "Window" as sscanf("%d,%d,%d,%d") reads it, writing it
// back, and whether a rectangle still lies on one of the displays.
#include "ui/window_placement_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct PlacementCase {
  const char* text;
  std::optional<WindowRect> expected;
};

TEST(ParseWindowPlacement, ReadsFourIntegersAsScanfDoes) {
  const PlacementCase cases[] = {
      {"0,0,800,600", WindowRect{0, 0, 800, 600}},
      {"30,30,600,300", WindowRect{30, 30, 600, 300}},
      {"10,20,300", std::nullopt},  // three numbers: the default placement
      {"", std::nullopt},
      {"a,b,c,d", std::nullopt},
      {"10,20,300,x", std::nullopt},
      {"-1280,-5,640,480", WindowRect{-1280, -5, 640, 480}},  // a display left of the main one
      {"+5,+6,7,8", WindowRect{5, 6, 7, 8}},
      {" 1, 2,\t3,  4", WindowRect{1, 2, 3, 4}},     // blanks before each number
      {"1 ,2,3,4", std::nullopt},                    // but none before a comma
      {"1,2,3,4 trailing", WindowRect{1, 2, 3, 4}},  // anything after the fourth is ignored
      {"1,2,3,4,5", WindowRect{1, 2, 3, 4}},
      {"1,2,3,4.5", WindowRect{1, 2, 3, 4}},
      {"1;2;3;4", std::nullopt},
      {"- 1,2,3,4", std::nullopt},  // a sign needs its digits right after it
      {"1,,3,4", std::nullopt},
      {"2147483647,-2147483648,1,1", WindowRect{2147483647, -2147483648, 1, 1}},
      {"2147483648,0,1,1", std::nullopt},  // outside the 32-bit range
      {"99999999999999999999,0,1,1", std::nullopt},
  };
  for (const PlacementCase& c : cases) {
    EXPECT_EQ(ParseWindowPlacement(c.text), c.expected) << '"' << c.text << '"';
  }
}

TEST(ParseWindowPlacement, ReadsBackWhatFormatWrites) {
  for (const WindowRect& r :
       {WindowRect{30, 30, 600, 300}, WindowRect{-1920, -20, 1920, 1080}, WindowRect{0, 0, 1, 1}}) {
    const std::string text = FormatWindowPlacement(r);
    EXPECT_EQ(ParseWindowPlacement(text), r) << text;
  }
  EXPECT_EQ(FormatWindowPlacement({-3, 4, 500, 60}), "-3,4,500,60");
}

TEST(MeetsAnyArea, TellsWhetherTheRectangleCanBeReached) {
  const std::vector<WindowRect> one = {{0, 0, 1280, 800}};
  const std::vector<WindowRect> two = {{0, 0, 1280, 800}, {1280, 0, 1920, 1080}};
  struct Case {
    WindowRect rect;
    const std::vector<WindowRect>* areas;
    bool meets;
  } cases[] = {
      {{30, 30, 600, 300}, &one, true},
      {{5000, 5000, 600, 300}, &one, false},  // the display it was on is gone
      {{1279, 799, 10, 10}, &one, true},      // one pixel inside
      {{1280, 0, 600, 300}, &one, false},     // touching the edge is not meeting
      {{-600, 0, 600, 300}, &one, false},
      {{-599, 0, 600, 300}, &one, true},
      {{2000, 100, 600, 300}, &two, true},  // on the second display
      {{3300, 100, 600, 300}, &two, false},
      {{30, 30, 0, 300}, &one, false},           // no area at all
      {{2147483000, 0, 2000, 10}, &one, false},  // sums beyond the 32-bit range
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MeetsAnyArea(c.rect, *c.areas), c.meets) << FormatWindowPlacement(c.rect);
  }
  EXPECT_FALSE(MeetsAnyArea({0, 0, 10, 10}, {}));
}

TEST(FirstStartPlacement, OpensAtLeast900By600WhereTheAreaHoldsItCentred) {
  struct Case {
    WindowRect area;
    WindowRect expected;
  } cases[] = {
      {{0, 0, 1280, 800}, {190, 100, 900, 600}},
      {{0, 0, 1920, 1080}, {320, 180, 1280, 720}},  // two thirds of a large area
      {{0, 0, 800, 500}, {0, 0, 800, 500}},         // a small screen: all of it
      {{1280, 30, 1280, 770}, {1470, 115, 900, 600}},
      {{0, 0, 400, 300}, {0, 0, 480, 320}},  // never below the frame's minimum
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FirstStartPlacement(c.area, 480, 320), c.expected) << FormatWindowPlacement(c.area);
  }
}

TEST(SharedPaneHeight, KeepsTheShareWithinBothPanesMinimum) {
  EXPECT_EQ(SharedPaneHeight(1.0 / 3, 600, 6, 80), 200);
  EXPECT_EQ(SharedPaneHeight(1.0 / 3, 180, 6, 80), 80);  // the upper pane's minimum
  EXPECT_EQ(SharedPaneHeight(0.9, 300, 6, 80), 214);     // the lower pane's minimum
  EXPECT_EQ(SharedPaneHeight(0.5, 100, 6, 80), 47);      // too small for both: halves
}

}  // namespace
