// make_icon: the icon of vgaintro, drawn from the show's own text-mode art: the little PC on
// the credits page (a monitor at the DOS prompt, with its keyboard), as the adapter shows those
// cells in mode 3 with the embedded font. The black around the PC is transparent; the screen
// inside it stays black.
//
//   make_icon FOLDER
//
// writes FOLDER/hicolor/NxN/apps/vgaintro.png for N = 16, 32, 48, 128, 256, and
// FOLDER/hicolor/scalable/apps/vgaintro.svg, whose rectangles are the cells' dots.
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "assets/bank.h"
#include "files/output_file.h"
#include "platform/composer.h"
#include "platform/mode3.h"

namespace {

// The little PC: page rows 66 to 74, columns 7 to 33.
constexpr int first_row = 66, cell_rows = 9;
constexpr int first_column = 7, cell_columns = 27;
constexpr int cell_width_dots = 9, cell_height_dots = 16;
constexpr int width_dots = cell_columns * cell_width_dots;  // 243
constexpr int height_dots = cell_rows * cell_height_dots;   // 144
// 720 x 400 dots fill a 4:3 screen: a dot is shown 1.35 times as high as it is wide.
constexpr double dot_aspect = 540.0 / 400.0;
// The icon is a square a cell wider than the art on each side, with the art in its middle.
constexpr int side_margin = cell_width_dots;
constexpr double side = width_dots + 2 * side_margin;
constexpr double top_margin = (side - height_dots * dot_aspect) / 2;

struct Rgba {
  uint8_t r, g, b, a;
};

// The little PC's cells as the adapter shows them, one RGBA value a dot.
struct Art {
  std::vector<Rgba> dots;  // width_dots x height_dots, row-major
  const Rgba& at(int x, int y) const { return dots[static_cast<size_t>(y) * width_dots + x]; }
};

bool draw_art(Art& art, std::string& error) {
  std::vector<uint8_t> memory(text_memory_bytes);
  std::memcpy(memory.data(), credits_page, credits_page_cells_size);
  DisplayState state;  // mode 3's registers: 80-cell rows, 16-line cells, line graphics, blink
  state.start_address =
      static_cast<uint16_t>((first_row - 1) * credits_page_columns + first_column - 1);
  for (size_t i = 0; i < state.palette.size(); ++i) {
    const Rgb6 c = mode3_dac_entry(mode3_attribute[i]);
    const auto eight_bit = [](uint8_t six_bit) { return static_cast<uint8_t>(six_bit * 255 / 63); };
    state.palette[i] = {eight_bit(c.r), eight_bit(c.g), eight_bit(c.b)};
  }
  Frame frame;
  compose_fast(state, memory.data(), frame);

  // The frame starts a cell above and to the left of the PC, so that the ring of cells around it
  // can be checked for blank: dot (x, y) of the art is frame dot (x + 9, y + 16).
  const auto index = [&](int x, int y) {
    return frame
        .pixels[static_cast<size_t>(y + cell_height_dots) * frame_width + x + cell_width_dots];
  };
  for (int y = -cell_height_dots; y < height_dots + cell_height_dots; ++y) {
    for (int x = -cell_width_dots; x < width_dots + cell_width_dots; ++x) {
      const bool inside = x >= 0 && x < width_dots && y >= 0 && y < height_dots;
      if (!inside && index(x, y) != 0) {
        error = "the credits page has art next to the little PC (rows " +
                std::to_string(first_row) + "-" + std::to_string(first_row + cell_rows - 1) +
                ", columns " + std::to_string(first_column) + "-" +
                std::to_string(first_column + cell_columns - 1) + "): has it moved?";
        return false;
      }
    }
  }
  // Black reached from the edge without crossing a lit dot is the page around the PC.
  std::vector<bool> outside(static_cast<size_t>(width_dots) * height_dots, false);
  std::vector<std::pair<int, int>> todo;
  for (int x = 0; x < width_dots; ++x) todo.insert(todo.end(), {{x, 0}, {x, height_dots - 1}});
  for (int y = 0; y < height_dots; ++y) todo.insert(todo.end(), {{0, y}, {width_dots - 1, y}});
  while (!todo.empty()) {
    const auto [x, y] = todo.back();
    todo.pop_back();
    if (x < 0 || y < 0 || x >= width_dots || y >= height_dots) continue;
    const size_t i = static_cast<size_t>(y) * width_dots + x;
    if (outside[i] || index(x, y) != 0) continue;
    outside[i] = true;
    todo.insert(todo.end(), {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}});
  }
  art.dots.resize(outside.size());
  for (int y = 0; y < height_dots; ++y) {
    for (int x = 0; x < width_dots; ++x) {
      const size_t i = static_cast<size_t>(y) * width_dots + x;
      const Rgb c = frame.palette[index(x, y)];
      art.dots[i] = {c.r, c.g, c.b, static_cast<uint8_t>(outside[i] ? 0 : 255)};
    }
  }
  return true;
}

// How much of each of `count` dots falls in each of `size` output pixels across the icon's side,
// when the dots start `offset` units in and a dot is `scale` units long.
std::vector<std::vector<std::pair<int, double>>> coverage(int size, int count, double offset,
                                                          double scale) {
  std::vector<std::vector<std::pair<int, double>>> result(size);
  for (int p = 0; p < size; ++p) {
    const double from = p * side / size, to = (p + 1) * side / size;
    for (int d = 0; d < count; ++d) {
      const double lo = std::max(from, offset + d * scale);
      const double hi = std::min(to, offset + (d + 1) * scale);
      if (hi > lo) result[p].push_back({d, (hi - lo) / (to - from)});
    }
  }
  return result;
}

// The art brought to size x size pixels by averaging the dots each pixel covers, with the
// colours weighted by their opacity.
std::vector<Rgba> resample(const Art& art, int size) {
  const auto columns = coverage(size, width_dots, side_margin, 1);
  const auto rows = coverage(size, height_dots, top_margin, dot_aspect);
  std::vector<Rgba> out(static_cast<size_t>(size) * size);
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      double r = 0, g = 0, b = 0, a = 0;
      for (const auto& [y, wy] : rows[py]) {
        for (const auto& [x, wx] : columns[px]) {
          const Rgba& d = art.at(x, y);
          const double w = wx * wy * d.a / 255.0;
          r += w * d.r;
          g += w * d.g;
          b += w * d.b;
          a += w;
        }
      }
      const auto channel = [&](double v) {
        return static_cast<uint8_t>(std::clamp(a > 0 ? v / a + 0.5 : 0.0, 0.0, 255.0));
      };
      out[static_cast<size_t>(py) * size + px] = {channel(r), channel(g), channel(b),
                                                  static_cast<uint8_t>(std::lround(a * 255))};
    }
  }
  return out;
}

bool write_png(std::FILE* file, int size, const std::vector<Rgba>& pixels) {
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < size; ++y) {
    png_write_row(png, reinterpret_cast<png_const_bytep>(&pixels[static_cast<size_t>(y) * size]));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// The lit and black dots of the art as rectangles, one path a colour: runs of one colour along a
// dot row, joined with the same run on the rows below.
std::string svg(const Art& art) {
  struct Run {
    int x, width, y, height;
  };
  std::map<std::tuple<uint8_t, uint8_t, uint8_t>, std::vector<Run>> runs;
  std::map<std::tuple<uint8_t, uint8_t, uint8_t, int, int>, size_t> open;  // colour, x, width
  for (int y = 0; y < height_dots; ++y) {
    std::map<std::tuple<uint8_t, uint8_t, uint8_t, int, int>, size_t> still_open;
    for (int x = 0; x < width_dots;) {
      const Rgba& d = art.at(x, y);
      int end = x + 1;
      while (end < width_dots && std::memcmp(&art.at(end, y), &d, sizeof d) == 0) ++end;
      if (d.a != 0) {
        const auto colour = std::make_tuple(d.r, d.g, d.b);
        const auto key = std::make_tuple(d.r, d.g, d.b, x, end - x);
        std::vector<Run>& list = runs[colour];
        if (const auto found = open.find(key); found != open.end()) {
          ++list[found->second].height;
          still_open[key] = found->second;
        } else {
          still_open[key] = list.size();
          list.push_back({x, end - x, y, 1});
        }
      }
      x = end;
    }
    open = std::move(still_open);
  }
  char head[320];
  std::snprintf(head, sizeof head,
                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
                "viewBox=\"0 0 %g %g\" shape-rendering=\"crispEdges\">\n<title>vgaintro</title>\n"
                "<g transform=\"translate(%d %g) scale(1 %g)\">\n",
                side, side, side_margin, top_margin, dot_aspect);
  std::string out = head;
  for (const auto& [colour, list] : runs) {
    char fill[8];
    std::snprintf(fill, sizeof fill, "#%02x%02x%02x", std::get<0>(colour), std::get<1>(colour),
                  std::get<2>(colour));
    out += std::string("<path fill=\"") + fill + "\" d=\"";
    for (const Run& r : list) {
      char rectangle[64];
      std::snprintf(rectangle, sizeof rectangle, "M%d %dh%dv%dh-%dz", r.x, r.y, r.width, r.height,
                    r.width);
      out += rectangle;
    }
    out += "\"/>\n";
  }
  return out + "</g>\n</svg>\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icon FOLDER\n");
    return 2;
  }
  Art art;
  std::string error;
  if (!draw_art(art, error)) {
    std::fprintf(stderr, "make_icon: %s\n", error.c_str());
    return 1;
  }
  const std::filesystem::path theme = std::filesystem::path(argv[1]) / "hicolor";
  // The icons appear together or not at all. A folder that cannot be made shows as a file that
  // cannot be written.
  OutputSet icons;
  const auto add = [&](const std::filesystem::path& folder, const std::string& name,
                       const auto& write) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    std::optional<AtomicFile> file = AtomicFile::create((folder / name).string(), error);
    if (file && !write(file->stream())) {
      // A write that failed says why when the file is completed.
      if (file->complete(error)) error = (folder / name).string() + ": cannot be written";
      return false;
    }
    return file && icons.add(std::move(*file), error);
  };
  for (const int size : {16, 32, 48, 128, 256}) {
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    if (!add(theme / name / "apps", "vgaintro.png",
             [&](std::FILE* file) { return write_png(file, size, resample(art, size)); })) {
      std::fprintf(stderr, "make_icon: %s\n", error.c_str());
      return 1;
    }
  }
  const std::string drawing = svg(art);
  if (!add(theme / "scalable" / "apps", "vgaintro.svg",
           [&](std::FILE* file) {
             return file != nullptr &&
                    std::fwrite(drawing.data(), 1, drawing.size(), file) == drawing.size();
           }) ||
      !icons.commit(error)) {
    std::fprintf(stderr, "make_icon: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
