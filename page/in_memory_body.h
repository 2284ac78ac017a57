#pragma once

#include "page/body_lines.h"

namespace page {

// A body held as plain bytes in memory.
class InMemoryBody : public BodyLines {
public:
    InMemoryBody() = default;
    explicit InMemoryBody(std::string_view text) : text_(text) {}

    int Count() const override;
    void Insert(int index, std::string_view line) override;
    void Delete(int index) override;
    std::string Text() const override { return text_; }
    void SetText(std::string_view text) override { text_ = text; }

    const std::string& Bytes() const { return text_; }

protected:
    void ApplyLoadedText(std::string text) override;

private:
    std::string text_;
};

}  // namespace page
