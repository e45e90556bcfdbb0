// The text of one generated file, written line by line at an indentation
// level, so that the writer reads like the file it writes.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

class Out {
public:
    // A whole line: the blanks of the level, `text` and the line end. An
    // empty text gives an empty line, without blanks.
    Out& line(std::string_view text = {}) {
        if (!text.empty()) indent() += text;
        text_ += '\n';
        return *this;
    }

    // The line that opens a block ("{" unless told), then one level in.
    Out& open(std::string_view brace = "{") {
        line(brace);
        ++level_;
        return *this;
    }

    // One level out, then the line that closes the block.
    Out& close(std::string_view brace = "}") {
        if (level_ > 0) --level_;
        return line(brace);
    }

    // The blanks of the level, for a line whose rest the printers write
    // into text(); end_line() ends it.
    std::string& indent() {
        text_.append(static_cast<size_t>(level_) * 2, ' ');
        return text_;
    }
    Out& end_line(std::string_view text = {}) {
        text_ += text;
        text_ += '\n';
        return *this;
    }

    // Text as it stands: part of a line, or lines the printers made.
    Out& raw(std::string_view text) {
        text_ += text;
        return *this;
    }

    int level() const { return level_; }
    void set_level(int level) { level_ = level < 0 ? 0 : level; }

    std::string& text() { return text_; }
    const std::string& text() const { return text_; }

private:
    std::string text_;
    int level_ = 0;
};

}  // namespace tarnwick
