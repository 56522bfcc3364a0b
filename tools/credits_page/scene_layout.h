// Where the credits scene needs the page blank: the parts that must hold spaces in attribute 07h.
#pragma once

#include <vector>

#include "tools/credits_page/page_markup.h"

// The scroll starts on an empty screen (rows 0-24) and stops on one (rows 223-249), and the three
// sprites are drawn into their 20 x 20 windows at run time with characters only, so they show
// light grey on black.
inline std::vector<BlankArea> scene_blank_areas() {
  return {
      {0, 0, 25, kPageColumns, "the empty first screen"},
      {223, 0, 27, kPageColumns, "the empty last screen"},
      {52, 46, 20, 20, "sprite 0's window"},
      {128, 21, 20, 20, "sprite 1's window"},
      {128, 42, 20, 20, "sprite 2's window"},
  };
}
