// SPDX-License-Identifier: MIT
#include "runtime/display.h"

#include <algorithm>
#include <cstring>

#include "runtime/program_end.h"

namespace kelmori {
namespace {

// Enough memory for the largest mode: eight pages of 320x200.
constexpr std::size_t kDisplayMemory = 8 * 320 * 200;

}  // namespace

// The memory is sized once for the largest mode, so a mode change only divides the same bytes into
// pages differently. At most 4096 spans are reserved up front: the default limit of 32768 reserves
// 4096, a limit of 100 just 100.
Display::Display(std::size_t fill_stack_limit)
    : m_mode(*find_screen_mode(kTextMode)),
      m_memory(kDisplayMemory, 0),
      m_fill_stack_limit(fill_stack_limit) {
  m_fill_stack.reserve(std::min<std::size_t>(fill_stack_limit, 4096));
}

namespace {

// The memory a snapshot keeps block by block: the size of a 320x200 page.
constexpr std::size_t kSnapshotBlock = 320 * 200;

}  // namespace

// Walks the whole memory, not just the active mode's pages: 512000 bytes in steps of 64000 give 8
// blocks, whatever the page size. The blocks are stored in memory order, which is how restore
// places them by index.
Display::Snapshot Display::snapshot() const {
  Snapshot snapshot{.mode = m_mode,
                    .work_page = m_work_page,
                    .shown_page = m_shown_page,
                    .row = m_row,
                    .column = m_column,
                    .past_last_column = m_past_last_column,
                    .blocks = {}};
  for (std::size_t at = 0; at < m_memory.size(); at += kSnapshotBlock) {
    const auto first = m_memory.begin() + static_cast<std::ptrdiff_t>(at);
    const auto last = first + static_cast<std::ptrdiff_t>(kSnapshotBlock);
    Snapshot::Block block{.colour = *first, .bytes = {}};
    if (std::any_of(first, last, [&](std::uint8_t pixel) { return pixel != *first; })) {
      block.bytes.assign(first, last);
    }
    snapshot.blocks.push_back(std::move(block));
  }
  return snapshot;
}

// Expects a snapshot made by snapshot(), whose 8 blocks overwrite all of the memory. The fill
// stack and its limit are not part of it and stay as they are.
void Display::restore(const Snapshot& snapshot) {
  m_mode = snapshot.mode;
  m_work_page = snapshot.work_page;
  m_shown_page = snapshot.shown_page;
  m_row = snapshot.row;
  m_column = snapshot.column;
  m_past_last_column = snapshot.past_last_column;
  for (std::size_t i = 0; i < snapshot.blocks.size(); ++i) {
    const Snapshot::Block& block = snapshot.blocks[i];
    std::uint8_t* out = m_memory.data() + i * kSnapshotBlock;
    if (block.bytes.empty()) {
      std::fill_n(out, kSnapshotBlock, block.colour);
    } else {
      std::copy(block.bytes.begin(), block.bytes.end(), out);
    }
  }
}

// Counts the pixels held, not the vectors' spare capacity; a single-colour block adds only its own
// fixed size.
std::size_t Display::Snapshot::bytes() const {
  std::size_t total = sizeof(Snapshot);
  for (const Block& block : blocks) total += sizeof(Block) + block.bytes.size();
  return total;
}

void Display::check_page(int page) const {
  if (page < 0 || page >= m_mode.pages) throw RuntimeError(kIllegalFunctionCall);
}

void Display::select_screen_mode(int mode, std::optional<int> work_page,
                                 std::optional<int> shown_page) {
  // The mode and both pages are checked before anything is changed, so a refused call leaves the
  // display as it was. The pages are held against the wanted mode's count, not the current one's.
  const std::optional<ScreenMode> wanted = find_screen_mode(mode);
  if (!wanted) throw RuntimeError(kIllegalFunctionCall);
  const int work = work_page.value_or(0);
  const int shown = shown_page.value_or(0);
  if (work < 0 || work >= wanted->pages || shown < 0 || shown >= wanted->pages) {
    throw RuntimeError(kIllegalFunctionCall);
  }
  if (wanted->number != m_mode.number) {
    m_mode = *wanted;
    // Clears every page, since bytes drawn under the old mode's page size would turn up at other
    // places in the new one.
    std::fill(m_memory.begin(), m_memory.end(), kBackground);
    m_row = 1;
    m_column = 1;
    m_past_last_column = false;
  }
  m_work_page = work;
  m_shown_page = shown;
}

void Display::clear_screen() {
  std::memset(work(), kBackground, page_size());
  m_row = 1;
  m_column = 1;
  m_past_last_column = false;
}

void Display::filled_box(int x1, int y1, int x2, int y2, int colour) {
  // Clamp both corners onto the screen, then order them: every row is then one memset.
  const auto clamp_x = [&](int x) { return std::clamp(x, 0, m_mode.width - 1); };
  const auto clamp_y = [&](int y) { return std::clamp(y, 0, m_mode.height - 1); };
  // Clamping moves a corner rather than dropping the box: x from -20 to -5 becomes 0 to 0, so
  // column 0 is painted.
  const int left = std::min(clamp_x(x1), clamp_x(x2));
  const int right = std::max(clamp_x(x1), clamp_x(x2));
  const int top = std::min(clamp_y(y1), clamp_y(y2));
  const int bottom = std::max(clamp_y(y1), clamp_y(y2));
  const std::uint8_t value = drawn_colour(colour);
  const int width = m_mode.width;
  std::uint8_t* row = work() + top * width + left;
  const std::size_t span = static_cast<std::size_t>(right - left + 1);
  // Full-width rows lie end to end in memory, so one memset covers them all: rows 10 to 19 at
  // width 320 are 3200 bytes.
  if (span == static_cast<std::size_t>(width)) {
    std::memset(row, value, span * static_cast<std::size_t>(bottom - top + 1));
    return;
  }
  for (int y = top; y <= bottom; ++y, row += width) std::memset(row, value, span);
}

void Display::page_copy(int source, int destination) {
  check_page(source);
  check_page(destination);
  // Comes after the checks, so an invalid page raises the error even when both are the same. It
  // also keeps memcpy from getting overlapping ranges.
  if (source == destination) return;
  std::memcpy(page_data(destination), page_data(source), page_size());
}

FrameView Display::shown() const {
  // Hands over a pointer into m_memory, so later drawing on that page changes the bytes it points
  // to.
  return FrameView{m_mode.width,  m_mode.height,   page_data(m_shown_page),
                   m_mode.number, m_mode.aspect_x, m_mode.aspect_y};
}

}  // namespace kelmori
