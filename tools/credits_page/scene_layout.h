// Where the credits scene needs the page blank: the parts that must hold spaces in attribute 07h,
// as the asset bank's layout defines them.
#pragma once

#include <string>
#include <vector>

#include "assets/bank.h"
#include "tools/credits_page/page_markup.h"

// The scroll starts on an empty screen and stops on one, and the three sprites are drawn into
// their windows at run time with characters only, so they show light grey on black.
inline std::vector<BlankArea> scene_blank_areas() {
  auto blank = [](const PageArea& area, std::string name) {
    return BlankArea{area.top_row, area.left_column, area.height_rows, area.width_columns,
                     std::move(name)};
  };
  std::vector<BlankArea> areas = {blank(credits_blank_screens[0], "the empty first screen"),
                                  blank(credits_blank_screens[1], "the empty last screen")};
  for (size_t i = 0; i < std::size(credits_sprite_windows); ++i) {
    areas.push_back(blank(credits_sprite_windows[i], "sprite " + std::to_string(i) + "'s window"));
  }
  return areas;
}
