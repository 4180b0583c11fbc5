#pragma once
// A long text of which only one end may be read: the rest lies in memory that cannot be read,
// so a function that looks at more of the text than it needs crashes the test.
//
//   testsupport::GuardedText text("data:", testsupport::GuardedText::ReadableHead);
//   Check(text.view());  // view() is `head` followed by an unreadable page (or the reverse)

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <string_view>

namespace testsupport {

class GuardedText {
 public:
  enum Side { ReadableHead, ReadableTail };

  // `end` (at most a page) is the readable start (ReadableHead) or the readable end
  // (ReadableTail) of the text; the readable page's other bytes are 'x'.
  GuardedText(std::string_view end, Side side)
      : page_(static_cast<std::size_t>(::sysconf(_SC_PAGESIZE))) {
    void* memory =
        ::mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED || end.size() > page_) throw std::runtime_error("GuardedText: mmap");
    base_ = static_cast<char*>(memory);
    char* readable = side == ReadableHead ? base_ : base_ + page_;
    std::memset(readable, 'x', page_);
    std::memcpy(side == ReadableHead ? readable : readable + page_ - end.size(), end.data(),
                end.size());
    ::mprotect(side == ReadableHead ? base_ + page_ : base_, page_, PROT_NONE);
  }
  ~GuardedText() { ::munmap(base_, 2 * page_); }
  GuardedText(const GuardedText&) = delete;
  GuardedText& operator=(const GuardedText&) = delete;

  std::string_view view() const { return {base_, 2 * page_}; }

 private:
  std::size_t page_;
  char* base_ = nullptr;
};

}  // namespace testsupport
