// Names for parameters that the header leaves unnamed ("int close(db *);").
// The IDL method, the server's call and the wrapper's forwarding function all
// need a name; giving it once in the tree makes every product agree.
//
// The name of the n-th parameter is "pn" unless that identifier occurs
// anywhere in the input (as a parameter, member, typedef, enumerator,
// function or any other name), else "tarnwick_pn" with as many trailing "_"
// as it takes to be new as well. So a name depends only on the position and
// on the input, never clashes with a name the header uses, and the products'
// own locals (result, retval, msg, tmp, tarnwick_state, ...) are neither.
//
// A parameter whose name is a keyword of the IDL language ("boolean",
// "module", ...) or a local name of the generated methods ("result",
// "retval", "msg", "tmp", "buf0", ...) is renamed: the name with "_"
// appended until it is new, so the IDL compiler reads the method and the
// generated C code compiles. Other names of the header that are IDL keywords
// (types, tags, members, enumerators) keep theirs in the tree and get a
// spelling of the same form in the model, which every printer uses.
#include <cstring>
#include <string>
#include <vector>

#include "frontend/frontend.h"
#include "model/api_model.h"
#include "model/types.h"

namespace tarnwick {

namespace {

// Identifiers of C that the IDL compiler reads as keywords in any position.
const char* const IDL_KEYWORDS[] = {
    "FALSE",   "NULL",     "TRUE",          "boolean", "byte",      "coclass",    "cpp_quote",
    "dispinterface", "error_status_t", "handle_t", "hyper", "import", "importlib", "interface",
    "library", "methods",  "module",        "namespace", "pascal",  "properties", "small",
    "cdecl",   "stdcall",  "fastcall",
};

bool is_idl_keyword(const char* name) {
    for (const char* keyword : IDL_KEYWORDS) {
        if (std::strcmp(name, keyword) == 0) return true;
    }
    return false;
}

// "(void)", also through a typedef of void: no parameters at all.
bool is_void_list(const SyntaxNode* first_cell) {
    return first_cell && !list_next(first_cell) && is_void(list_element(first_cell));
}

bool is_generated_local(const char* name) {
    static const char* const locals[] = {"This", "result", "retval", "msg", "tmp"};
    for (const char* local : locals) {
        if (std::strcmp(name, local) == 0) return true;
    }
    if (std::strncmp(name, "buf", 3) != 0 || !name[3]) return false;
    for (const char* digit = name + 3; *digit; ++digit) {
        if (*digit < '0' || *digit > '9') return false;
    }
    return true;
}

// Where a parameter starts: at its specifiers, the bottom of its chain.
const SourceLocation& parameter_start(const SyntaxNode* parameter) {
    const SyntaxNode* node = parameter;
    while (node->kind != NODE_SPECIFIERS && chain_next(node)) node = chain_next(node);
    return node->loc;
}

class ParameterNamer {
public:
    explicit ParameterNamer(FrontEnd& fe) : fe_(fe) {}

    void name_parameters_of(SyntaxNode* declarator) {
        SyntaxNode* function = declarator_type(declarator);
        SyntaxNode* block = function ? function_parameters(function) : nullptr;
        if (!block || is_void_list(block_first(block))) return;
        int position = 0;
        for (SyntaxNode* cell = block_first(block); cell; cell = list_next(cell)) {
            ++position;
            SyntaxNode* parameter = list_element(cell);
            if (!parameter || cell->tag != LIST_PARAMETERS) continue;
            if (parameter->kind == NODE_DECLARATOR) {
                const char* name = node_name(parameter);
                if (name && (is_idl_keyword(name) || is_generated_local(name))) rename(declarator, parameter, position);
                continue;
            }
            const NamePair name = name_at(position);
            const SourceLocation& where = parameter_start(parameter);
            SyntaxNode* named = new_node(fe_, NODE_DECLARATOR, where);
            named->tag = NAME_OBJECT;
            set_node_name(named, name);
            set_declarator_type(named, parameter);
            set_list_element(cell, named);
            if (block_scope(block)) declare_name(fe_, block_scope(block), named);
            report_message(fe_.diag, msg::PARAMETER_NAMED, msg::PARAMETER_NAMED_TEXT, &where, position,
                           node_name(declarator), name.text);
        }
    }

private:
    void rename(const SyntaxNode* function, SyntaxNode* parameter, int position) {
        const char* old_name = node_name(parameter);
        std::string text = std::string(old_name) + "_";
        while (is_interned(fe_, text)) text += "_";
        set_node_name(parameter, intern_name(fe_, text));
        report_message(fe_.diag, msg::PARAMETER_RENAMED, msg::PARAMETER_RENAMED_TEXT, &parameter->loc, position,
                       node_name(function), old_name, node_name(parameter));
    }

    // Chosen on first use, before any chosen name is interned, so that later
    // choices look at the input's identifiers only.
    NamePair name_at(int position) {
        if (static_cast<size_t>(position) >= names_.size()) names_.resize(static_cast<size_t>(position) + 1);
        NamePair& name = names_[static_cast<size_t>(position)];
        if (!name.text) {
            std::string text = "p" + std::to_string(position);
            if (is_interned(fe_, text)) {
                text = "tarnwick_" + text;
                while (is_interned(fe_, text)) text += "_";
            }
            name = intern_name(fe_, text);
        }
        return name;
    }

    FrontEnd& fe_;
    std::vector<NamePair> names_;
};

}  // namespace

bool is_idl_type_keyword(const char* name) {
    static const char* const idl_types[] = {"boolean", "byte", "error_status_t", "handle_t", "hyper", "small"};
    for (const char* type : idl_types) {
        if (std::strcmp(type, name) == 0) return true;
    }
    return false;
}

void respell_idl_keywords(FrontEnd& fe, ApiModel& model) {
    for (const char* keyword : IDL_KEYWORDS) {
        if (!is_interned(fe, keyword)) continue;
        std::string text = std::string(keyword) + "_";
        while (is_interned(fe, text)) text += "_";
        model.idl_names[intern_name(fe, keyword).text] = intern_name(fe, text).text;
    }
}

void name_unnamed_parameters(FrontEnd& fe) {
    ParameterNamer namer(fe);
    for (SyntaxNode* cell : fe.function_table) {
        SyntaxNode* declarator = declarator_of(cell);
        if (declarator && declarator->kind == NODE_DECLARATOR) namer.name_parameters_of(declarator);
    }
}

}  // namespace tarnwick
