// gcc's preprocessed output turned into what cl /P writes: "#line"
// directives, the Microsoft dialect only. The predefined macros of the
// preprocessing command take most GCC syntax away (attributes, __extension__,
// alternate keywords); this pass does what a macro cannot: asm statements and
// labels, the inline bodies of gcc's own headers (intrinsics written in GCC's
// C), GCC's own pragmas, and macros inside "#pragma pack", which gcc leaves
// unexpanded where cl expands them.
//
// One linear walk over the lines. Every content line of gcc's output gives
// exactly one output line, so line numbers stay as the markers say; text
// removed from a line leaves a blank in its place.
#include <map>
#include <set>
#include <string>

#include "common.h"
#include "dialect.h"

namespace tarnwick::tools {
namespace {

bool is_identifier_start(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
}
bool is_identifier_char(char c) { return is_identifier_start(c) || (c >= '0' && c <= '9'); }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// gcc's line marker: # 12 "file" flags. The file name as written (escapes kept).
bool read_line_marker(const std::string& line, std::string& number, std::string& file) {
    size_t at = 0;
    if (line.size() < 4 || line[0] != '#' || line[1] != ' ') return false;
    at = 2;
    const size_t digits = at;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9') ++at;
    if (at == digits || at + 1 >= line.size() || line[at] != ' ' || line[at + 1] != '"') return false;
    number = line.substr(digits, at - digits);
    const size_t name_start = at + 2;
    for (at = name_start; at < line.size() && line[at] != '"'; ++at) {
        if (line[at] == '\\') ++at;
    }
    if (at >= line.size()) return false;
    file = line.substr(name_start, at - name_start);
    return true;
}

// The words that may stand between "asm" and its parenthesis.
const std::set<std::string>& asm_qualifiers() {
    static const std::set<std::string> words{"volatile", "__volatile__", "__volatile", "goto", "inline", "__inline__"};
    return words;
}
bool is_asm_keyword(const std::string& word) { return word == "asm" || word == "__asm__" || word == "__asm"; }

class DialectPass {
public:
    DialectPass(const std::string& copy_path, const std::string& original_path, const std::string& compiler_dir)
        : copy_name_(escaped_for_line_directive(copy_path)),
          original_name_(escaped_for_line_directive(original_path)),
          compiler_dir_(compiler_dir) {}

    std::string run(const std::string& text);

private:
    void directive_line(const std::string& line);
    std::string pragma_line(const std::string& line) const;
    std::string content_line(const std::string& line);
    std::string expanded(const std::string& word, int depth) const;
    void remember_definition(const std::string& line);

    // Output.
    std::string out_;
    std::string pending_directive_;  // only the last of adjacent markers counts
    // Where the lines come from.
    const std::string copy_name_, original_name_, compiler_dir_;
    bool in_pseudo_file_ = true;    // <built-in>, <command-line>: predefined macros only
    bool in_compiler_file_ = false;  // a header of gcc's own include folders
    // Object-like macros defined so far (gcc's -dD lines), for "#pragma pack".
    std::map<std::string, std::string> macros_;
    // State carried from line to line.
    bool in_comment_ = false;
    int asm_depth_ = 0;          // inside the parentheses of an asm statement or label
    int body_depth_ = 0;         // inside a skipped function body
    int brace_depth_ = 0;        // of the compiler's headers, outside skipped bodies
    char last_significant_ = 0;  // punctuation before the current token, or 'a' for a word
};

std::string DialectPass::run(const std::string& text) {
    out_.reserve(text.size());
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line[0] == '#' && !in_comment_) {
            directive_line(line);
            continue;
        }
        if (in_pseudo_file_) continue;
        out_ += pending_directive_;
        pending_directive_.clear();
        out_ += content_line(line);
        out_ += '\n';
    }
    return out_;
}

void DialectPass::directive_line(const std::string& line) {
    std::string number, file;
    if (read_line_marker(line, number, file)) {
        in_pseudo_file_ = (!file.empty() && file[0] == '<') || number == "0";
        if (in_pseudo_file_) return;
        in_compiler_file_ = !compiler_dir_.empty() && file.find(compiler_dir_) != std::string::npos;
        brace_depth_ = 0;
        if (file == copy_name_) file = original_name_;
        pending_directive_ = "#line " + number + " \"" + file + "\"\n";
        return;
    }
    // gcc's -dD lines: read for "#pragma pack", not written (a blank keeps the numbering).
    std::string written;
    if (line.compare(0, 8, "#define ") == 0 || line.compare(0, 7, "#undef ") == 0) {
        remember_definition(line);
    } else if (line.compare(0, 7, "#pragma") == 0) {
        written = pragma_line(line);
    } else {
        written = line;
    }
    if (in_pseudo_file_) return;
    out_ += pending_directive_;
    pending_directive_.clear();
    out_ += written;
    out_ += '\n';
}

void DialectPass::remember_definition(const std::string& line) {
    const bool define = line[1] == 'd';
    size_t at = define ? 8 : 7;
    const size_t name_start = at;
    while (at < line.size() && is_identifier_char(line[at])) ++at;
    const std::string name = line.substr(name_start, at - name_start);
    if (!define) {
        macros_.erase(name);
    } else if (at < line.size() && line[at] == '(') {
        macros_.erase(name);  // function-like: never a pack value
    } else {
        while (at < line.size() && is_blank(line[at])) ++at;
        macros_[name] = line.substr(at);
    }
}

std::string DialectPass::expanded(const std::string& word, int depth) const {
    const auto found = macros_.find(word);
    if (found == macros_.end() || depth > 16) return word;
    std::string result;
    const std::string& value = found->second;
    for (size_t at = 0; at < value.size();) {
        if (is_identifier_start(value[at])) {
            const size_t start = at;
            while (at < value.size() && is_identifier_char(value[at])) ++at;
            result += expanded(value.substr(start, at - start), depth + 1);
        } else {
            result += value[at++];
        }
    }
    return result;
}

// GCC's own pragmas (optimisation and target options, diagnostics) go; in
// "#pragma pack" the macros are expanded, as cl does.
std::string DialectPass::pragma_line(const std::string& line) const {
    size_t at = 7;
    while (at < line.size() && is_blank(line[at])) ++at;
    size_t word_end = at;
    while (word_end < line.size() && is_identifier_char(line[word_end])) ++word_end;
    const std::string word = line.substr(at, word_end - at);
    if (word == "GCC") return std::string();
    if (word != "pack") return line;
    std::string result = line.substr(0, word_end);
    for (at = word_end; at < line.size();) {
        if (is_identifier_start(line[at])) {
            const size_t start = at;
            while (at < line.size() && is_identifier_char(line[at])) ++at;
            result += expanded(line.substr(start, at - start), 0);
        } else {
            result += line[at++];
        }
    }
    return result;
}

std::string DialectPass::content_line(const std::string& line) {
    std::string result;
    const size_t size = line.size();
    size_t at = 0;
    auto keep = [&](size_t from, size_t to) {
        if (asm_depth_ == 0 && body_depth_ == 0) result.append(line, from, to - from);
    };
    while (at < size) {
        const size_t start = at;
        const char c = line[at];
        if (in_comment_) {
            const size_t close = line.find("*/", at);
            at = close == std::string::npos ? size : close + 2;
            in_comment_ = close == std::string::npos;
            keep(start, at);
            continue;
        }
        if (c == '/' && at + 1 < size && line[at + 1] == '*') {
            in_comment_ = true;
            at += 2;
            keep(start, at);
            continue;
        }
        if (c == '/' && at + 1 < size && line[at + 1] == '/') {
            keep(start, size);
            break;
        }
        if (c == '"' || c == '\'') {
            for (++at; at < size && line[at] != c; ++at) {
                if (line[at] == '\\') ++at;
            }
            at = at < size ? at + 1 : size;
            keep(start, at);
            if (asm_depth_ == 0 && body_depth_ == 0) last_significant_ = 'a';
            continue;
        }
        if (is_identifier_char(c)) {
            while (at < size && is_identifier_char(line[at])) ++at;
            const std::string word = line.substr(start, at - start);
            if (asm_depth_ == 0 && body_depth_ == 0 && is_asm_keyword(word)) {
                // An asm statement or label: the keyword, its qualifiers and
                // the parenthesised group go. cl's own __asm blocks (no
                // parenthesis) stay.
                size_t look = at;
                for (;;) {
                    while (look < size && is_blank(line[look])) ++look;
                    size_t word_end = look;
                    while (word_end < size && is_identifier_char(line[word_end])) ++word_end;
                    if (word_end == look || asm_qualifiers().count(line.substr(look, word_end - look)) == 0) break;
                    look = word_end;
                }
                if (look < size && line[look] == '(') {
                    asm_depth_ = 1;
                    at = look + 1;
                    result += ' ';
                    continue;
                }
            }
            keep(start, at);
            if (asm_depth_ == 0 && body_depth_ == 0) last_significant_ = 'a';
            continue;
        }
        ++at;
        if (asm_depth_ > 0) {
            if (c == '(') ++asm_depth_;
            if (c == ')') --asm_depth_;
            continue;
        }
        if (body_depth_ > 0) {
            if (c == '{') ++body_depth_;
            if (c == '}') --body_depth_;
            continue;
        }
        if (in_compiler_file_) {
            // gcc's headers define their inline functions in GCC's C: the
            // declaration stays, the body goes.
            if (c == '{' && brace_depth_ == 0 && last_significant_ == ')') {
                body_depth_ = 1;
                result += ';';
                last_significant_ = ';';
                continue;
            }
            if (c == '{') ++brace_depth_;
            if (c == '}' && brace_depth_ > 0) --brace_depth_;
        }
        result += c;
        if (!is_blank(c)) last_significant_ = c;
    }
    return result;
}

}  // namespace

std::string escaped_for_line_directive(const std::string& path) {
    std::string result;
    for (char c : path) {
        if (c == '\\' || c == '"') result += '\\';
        result += c;
    }
    return result;
}

std::string microsoft_dialect(const std::string& gcc_output, const std::string& copy_path,
                              const std::string& original_path, const std::string& compiler_dir) {
    DialectPass pass(copy_path, original_path, compiler_dir);
    return pass.run(gcc_output);
}

}  // namespace tarnwick::tools
