// Writes NAME_crossing.txt and NAME_crossing.html into the IDL folder. Both
// are made from one list of entries, worked out from the model: each line
// the text shows is a row or an item of the page.
#include "generators/crossing_report.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "emit/printer.h"
#include "generators/build_file.h"
#include "generators/generators.h"
#include "generators/out.h"

namespace tarnwick {

namespace {

// A function that a typedef of a function type declares has a model of
// nothing to forward; its export only fails, as that of a W2405 function.
constexpr const char* TYPEDEF_DECLARED = "declared through a typedef of a function type";
// A declared function the DLL does not export has no export at all.
constexpr const char* NOT_EXPORTED = "not exported by the DLL";

// One labelled line under an entry. The text writes it as "name: how", and the page writes it as a
// list item with the name set as code.
struct ParameterLine {
    std::string name;  // "result", a parameter's name or "parameter N"
    std::string how;
};

// Holds everything both reports show of one function. Only a function that crosses gets result and
// parameter lines; every other verdict leaves lines empty.
struct FunctionEntry {
    std::string name;
    // Selects the page's cell class. It is false for W2405 functions, typedef-declared functions
    // and functions that are not exported alike, so all three show as blocked.
    bool crosses = false;
    std::string verdict;  // "crosses", or "does not cross: W2405 <reason>"
    // Stays empty when there is no declarator. The text then drops the parenthesis, and the page
    // shows an empty cell.
    std::string place;    // "sensorlib.h, line 86"
    std::string prototype;
    std::vector<ParameterLine> lines;
};

// functions counts every declared function plus every one the DLL does not export. Each pair in
// reasons holds a count and the words of one kind of failure.
struct Summary {
    int crossing = 0;
    int functions = 0;
    std::vector<std::pair<int, std::string>> reasons;  // most frequent first, then by their words
};

// Every direction other than In reads as "in and out".
std::string direction_words(Direction direction) { return direction == Direction::In ? "in" : "in and out"; }

std::string handle_words(HandleKind kind) {
    switch (kind) {
    case HandleKind::VoidPointer: return "handle (a void pointer the caller does not look into), W2404";
    case HandleKind::Owned: return "handle (a structure the DLL owns)";
    case HandleKind::Opaque:
    case HandleKind::None:
        break;
    }
    // Opaque and None both end here, so they share the words for a structure the caller does not
    // look into.
    return "handle (a structure the caller does not look into)";
}

// Turns the model's functions into entries. It keeps references to the run's settings and
// diagnostics, so it must not outlive the run, and its one C-dialect printer serves every
// prototype and size expression.
class EntryMaker {
public:
    EntryMaker(const Run& run, const ApiModel& model)
        : settings_(run.settings), diag_(run.diag), printer_(run.settings, run.names, model, Dialect::C) {}

    // Builds the result line first, when the result is not void, and then one line per parameter
    // in declaration order.
    FunctionEntry entry(const ApiFunction& function) {
        FunctionEntry entry;
        entry.name = function.name;
        entry.place = place(function.declarator);
        if (function.declarator) {
            print_node(printer_, entry.prototype, function.declarator, PRINT_NO_DECLSPEC);
        }
        const FunctionModel* model = function.model;
        // A typedef-declared function has no model. It gets its verdict without the W2405 number,
        // and crosses stays false.
        if (!model) {
            entry.verdict = std::string("does not cross: ") + TYPEDEF_DECLARED;
            return entry;
        }
        entry.crosses = model->crosses();
        // How the others would travel is moot: the reason names what stops them.
        if (!entry.crosses) {
            entry.verdict = "does not cross: W2405 " + model->blocking_reason;
            return entry;
        }
        entry.verdict = "crosses";
        if (model->result != ResultClass::Void) entry.lines.push_back({"result", result_words(*model)});
        // Counts every parameter, named or not. An unnamed third parameter therefore reads
        // "parameter 3" even when the first two have names.
        int number = 0;
        for (const ParameterModel& parameter : model->parameters) {
            ++number;
            std::string name = parameter.name.empty() ? "parameter " + std::to_string(number) : parameter.name;
            // Variadic arguments without a syntax node have no name to show, so they read "...".
            if (parameter.crossing == Crossing::FormatArguments && !parameter.node) name = "...";
            entry.lines.push_back({name, parameter_words(parameter)});
        }
        return entry;
    }

    // A function the DLL does not export always gets the W2410 verdict and no lines, whatever its
    // parameters.
    FunctionEntry entry(const NotExported& function) {
        FunctionEntry entry;
        entry.name = function.name;
        entry.place = place(function.declarator);
        print_node(printer_, entry.prototype, function.declarator, PRINT_NO_DECLSPEC);
        entry.verdict = std::string("left out: W2410 ") + NOT_EXPORTED;
        return entry;
    }

private:
    std::string place(const SyntaxNode* declarator) {
        if (!declarator) return "";
        const std::string line = "line " + std::to_string(declarator->loc.first_line);
        const char* path = declarator->loc.file_index > 0 && diag_.file_name ? diag_.file_name(declarator->loc.file_index)
                                                                             : nullptr;
        if (!path) return line;
        const std::string file = path;
        return file.substr(file.find_last_of("\\/") + 1) + ", " + line;
    }

    // These limits stand in where the model has no length. max_string_size bounds in-and-out
    // strings and char results, and max_buffer_size bounds unsized buffers.
    std::string strings() const { return std::to_string(settings_.max_string_size); }
    std::string buffers() const { return std::to_string(settings_.max_buffer_size); }

    std::string expression(const SyntaxNode* node) {
        std::string text;
        // Size expressions are printed with no flags, unlike prototypes, which drop the declspec.
        print_node(printer_, text, node, 0);
        return text;
    }

    // Value, Structure, Union, Handle, callback and context parameters get fixed words whatever
    // their direction. Arrays, buffers and pointers start with the direction words. Function and
    // Ellipsis get empty words.
    std::string parameter_words(const ParameterModel& parameter) {
        const std::string way = direction_words(parameter.direction) + ", ";
        switch (parameter.crossing) {
        case Crossing::Value: return "in, by value";
        case Crossing::Structure: return "in, structure by value";
        case Crossing::Union: return "in, union by value (its bytes)";
        case Crossing::FixedArray: return way + "fixed array of " + expression(parameter.size_expression) + " elements";
        case Crossing::SizedArray: return way + "array of " + expression(parameter.size_expression) + " elements";
        case Crossing::String:
            // An in string is read up to its terminator. Any other direction is capped at
            // max_string_size and carries W2407.
            return parameter.direction == Direction::In
                       ? "in, string up to its terminator"
                       : "in and out, string of at most " + strings() + " characters, W2407 (no length parameter)";
        case Crossing::ByteBuffer:
            return way + "fixed buffer of " + buffers() + " elements, W2407 (no length parameter)";
        case Crossing::SizedBuffer: {
            // For example, an in-out void buffer whose length is len reads "in and out, bytes
            // sized by parameter len".
            std::string words = way + (parameter.void_buffer ? "bytes" : "buffer") + " sized by parameter " +
                                declarator_name(parameter.length);
            if (parameter.length_through_pointer) words += " (through a pointer, the DLL's count comes back)";
            return words;
        }
        case Crossing::Pointer: return way + "pointer to one element";
        case Crossing::Handle: return "in, " + handle_words(parameter.handle);
        case Crossing::HandlePointer: return way + "pointer to a " + handle_words(parameter.handle);
        case Crossing::HandleArray:
            return way + "array of handles counted by parameter " + declarator_name(parameter.length);
        case Crossing::FormatArguments: return "printf-style arguments, formatted by the DLL";
        case Crossing::Callback: return "callback: the DLL calls the caller's function in the caller's process";
        case Crossing::Context: return "in, the caller's context, which comes back to its callback as given";
        case Crossing::FunctionOut: return "out, a function of the DLL, which the caller calls through the bridge";
        case Crossing::Function:
        case Crossing::Ellipsis:
            break;
        }
        return "";
    }

    // Void gives empty words. entry never asks for them, because it adds no result line for a void
    // result.
    std::string result_words(const FunctionModel& model) {
        switch (model.result) {
        case ResultClass::Void: return "";
        case ResultClass::Plain:
            return model.result_names == NamedType::Structure ? "structure by value" : "by value";
        case ResultClass::PointerToArray:
            return "copy of an array of " + std::to_string(model.result_array_count) + " elements";
        case ResultClass::PointerToChar: return "copy of a string of at most " + strings() + " characters";
        case ResultClass::PointerToUnsignedChar: return "copy of a buffer of " + buffers() + " elements";
        case ResultClass::OtherPointer: return "copy of one element";
        case ResultClass::Handle: return handle_words(model.result_handle);
        case ResultClass::Function: return "a function of the DLL, which the caller calls through the bridge";
        case ResultClass::StructureWithBuffers: {
            // For example, members data, sized by len, and raw, unsized, with max_buffer_size 256
            // give "structure by value, with buffer members data (sized by len), raw (256
            // elements)".
            std::string words = model.result_buffers.size() == 1 ? "structure by value, with buffer member"
                                                                 : "structure by value, with buffer members";
            const char* separator = " ";
            for (const BufferMember& buffer : model.result_buffers) {
                words += separator + buffer.path +
                         (buffer.length.empty() ? " (" + buffers() + " elements)" : " (sized by " + buffer.length + ")");
                separator = ", ";
            }
            return words;
        }
        }
        return "";
    }

    const RunSettings& settings_;
    const Diagnostics& diag_;
    Printer printer_;
};

// Counts straight from the model rather than from the entries. A failing model counts under its
// blocking_kind, and a function without a model counts under the typedef words.
Summary summary_of(const ApiModel& model) {
    Summary summary;
    std::map<std::string, int> by_reason;
    for (const ApiFunction& function : model.functions) {
        ++summary.functions;
        if (function.model && function.model->crosses()) {
            ++summary.crossing;
        } else {
            ++by_reason[function.model ? function.model->blocking_kind : TYPEDEF_DECLARED];
        }
    }
    summary.functions += static_cast<int>(model.not_exported.size());
    // The not-exported count is assigned, not added, since only this line fills that key.
    if (!model.not_exported.empty()) by_reason[NOT_EXPORTED] = static_cast<int>(model.not_exported.size());
    // The map yields reasons in alphabetical order, and stable_sort by count, highest first, keeps
    // that order among ties. For example, {a:2, b:3, c:2} becomes (3,b), (2,a), (2,c).
    for (const auto& reason : by_reason) summary.reasons.emplace_back(reason.second, reason.first);
    std::stable_sort(summary.reasons.begin(), summary.reasons.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    return summary;
}

std::string count_line(const Summary& summary) {
    return std::to_string(summary.crossing) + " of " + std::to_string(summary.functions) + " functions cross";
}

// Writes the title, then the count line, then one indented line per reason. Each entry follows
// after a blank line.
std::string report_text(const std::string& header, const Summary& summary, const std::vector<FunctionEntry>& entries) {
    Out o;
    o.line("Crossing report of " + header);
    o.line(count_line(summary));
    for (const auto& reason : summary.reasons) o.line("  " + std::to_string(reason.first) + ": " + reason.second);
    for (const FunctionEntry& entry : entries) {
        o.line();
        o.line(entry.name + ": " + entry.verdict + (entry.place.empty() ? "" : " (" + entry.place + ")"));
        // Level 1 indents the prototype and lines under the entry's name. Going back to level 0
        // makes the next entry's name start at the margin.
        o.set_level(1);
        // A missing declarator leaves the prototype empty, so no declaration line is written.
        if (!entry.prototype.empty()) o.line(entry.prototype + ";");
        for (const ParameterLine& line : entry.lines) o.line(line.name + ": " + line.how);
        o.set_level(0);
    }
    return o.text();
}

// Escapes the four characters that could open a tag, start an entity or end a double-quoted
// attribute. Every name, verdict, place, reason and prototype passes through here, so header text
// cannot change the page's markup.
std::string escaped(const std::string& text) {
    std::string html;
    for (char c : text) {
        switch (c) {
        case '&': html += "&amp;"; break;
        case '<': html += "&lt;"; break;
        case '>': html += "&gt;"; break;
        case '"': html += "&quot;"; break;
        default: html += c;
        }
    }
    return html;
}

std::string report_page(const std::string& header, const Summary& summary, const std::vector<FunctionEntry>& entries) {
    Out o;
    o.line("<!DOCTYPE html>");
    o.line("<html lang=\"en\">");
    o.line("<head>");
    o.line("<meta charset=\"utf-8\">");
    o.line("<title>Crossing report of " + escaped(header) + "</title>");
    o.line("<style>");
    o.line("body { font-family: sans-serif; margin: 1em 2em; }");
    o.line("table { border-collapse: collapse; }");
    o.line("th, td { border: 1px solid #bbb; padding: 0.3em 0.6em; text-align: left; vertical-align: top; }");
    o.line("td ul { margin: 0.3em 0 0 0; padding-left: 1.2em; }");
    o.line(".crosses { color: #17692d; }");
    o.line(".blocked { color: #a3161b; font-weight: bold; }");
    o.line("</style>");
    o.line("</head>");
    o.line("<body>");
    o.line("<h1>Crossing report of " + escaped(header) + "</h1>");
    // count_line holds only digits and fixed words, so it goes in unescaped.
    o.line("<p id=\"summary\">" + count_line(summary) + "</p>");
    // The list is left out when there are no reasons, that is when every function crosses or there
    // are none.
    if (!summary.reasons.empty()) {
        o.line("<ul id=\"reasons\">");
        for (const auto& reason : summary.reasons) {
            o.line("<li>" + std::to_string(reason.first) + ": " + escaped(reason.second) + "</li>");
        }
        o.line("</ul>");
    }
    o.line("<table>");
    o.line("<tr><th>Function</th><th>Crossing</th><th>Header line</th><th>How it crosses</th></tr>");
    for (const FunctionEntry& entry : entries) {
        o.line("<tr>");
        o.line("<td><code>" + escaped(entry.name) + "</code></td>");
        o.line(std::string("<td class=\"") + (entry.crosses ? "crosses" : "blocked") + "\">" + escaped(entry.verdict) +
               "</td>");
        o.line("<td>" + escaped(entry.place) + "</td>");
        // The fourth cell stays open so the list of result and parameter lines can follow the
        // prototype inside it.
        o.line("<td><code>" + escaped(entry.prototype) + "</code>");
        if (!entry.lines.empty()) {
            o.line("<ul>");
            for (const ParameterLine& line : entry.lines) {
                o.line("<li><code>" + escaped(line.name) + "</code>: " + escaped(line.how) + "</li>");
            }
            o.line("</ul>");
        }
        o.line("</td>");
        o.line("</tr>");
    }
    o.line("</table>");
    o.line("</body>");
    o.line("</html>");
    return o.text();
}

}  // namespace

// next_function is the index of the declared function that follows a left-out one. The merge needs
// not_exported sorted by it. For example, functions f0 and f1 with n at next_function 1 give f0,
// n, f1.
CrossingReportTexts crossing_report(const Run& run, const ApiModel& model) {
    EntryMaker maker(run, model);
    std::vector<FunctionEntry> entries;
    // The functions left out stand where the header declares them.
    auto not_exported = model.not_exported.begin();
    for (size_t index = 0; index < model.functions.size(); ++index) {
        for (; not_exported != model.not_exported.end() && not_exported->next_function <= index; ++not_exported) {
            entries.push_back(maker.entry(*not_exported));
        }
        entries.push_back(maker.entry(model.functions[index]));
    }
    // Appends the left-out functions declared after the last function, or all of them when there
    // are no functions.
    for (; not_exported != model.not_exported.end(); ++not_exported) entries.push_back(maker.entry(*not_exported));
    const Summary summary = summary_of(model);
    const std::string& header = run.settings.header_file_name;
    // Both texts come from the same entries and summary, so the text file and the page always
    // agree.
    return {report_text(header, summary, entries), report_page(header, summary, entries)};
}

// Builds both texts before writing either file.
void generate_crossing_report(Run& run, const ApiModel& model) {
    const CrossingReportTexts report = crossing_report(run, model);
    write_build_file(run, run.names.crossing_text_file, report.text);
    write_build_file(run, run.names.crossing_page_file, report.page);
}

}  // namespace tarnwick
