#include "page/in_memory_body.h"

#include "page/line_view.h"

namespace page {

int InMemoryBody::Count() const { return line_view::Count(text_); }

void InMemoryBody::Insert(int index, std::string_view line) { line_view::Insert(text_, index, line); }

void InMemoryBody::Delete(int index) { line_view::Delete(text_, index); }

void InMemoryBody::ApplyLoadedText(std::string text) {
    if (text != text_) text_ = std::move(text);
}

}  // namespace page
