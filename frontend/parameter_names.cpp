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
// generated C code compiles.
#include <cstring>
#include <string>
#include <vector>

#include "frontend/frontend.h"

namespace tarnwick {

namespace {

// A typedef name stands for its type; follow it to the keyword specifiers.
const SyntaxNode* resolved_specifiers(const SyntaxNode* type) {
    for (int steps = 0; type && type->kind == NODE_SPECIFIERS && steps < 10000; ++steps) {
        const SyntaxNode* referenced = type->w4.node;
        if (!referenced || referenced->kind != NODE_DECLARATOR || referenced->tag != NAME_TYPEDEF) return type;
        type = referenced->w0.node;
    }
    return type;
}

// "(void)", also through a typedef of void: no parameters at all.
bool is_void_list(const SyntaxNode* first_cell) {
    if (!first_cell || first_cell->w0.node) return false;
    const SyntaxNode* only = resolved_specifiers(first_cell->w1.node);
    return only && only->kind == NODE_SPECIFIERS && !only->w4.node &&
           static_cast<uint32_t>(only->w1.number) == TYPE_VOID;
}

// Identifiers of C that the IDL compiler reads as keywords in any position.
bool is_idl_keyword(const char* name) {
    static const char* const keywords[] = {
        "FALSE",   "NULL",     "TRUE",          "boolean", "byte",      "coclass",    "cpp_quote",
        "dispinterface", "error_status_t", "handle_t", "hyper", "import", "importlib", "interface",
        "library", "methods",  "module",        "namespace", "pascal",  "properties", "small",
        "cdecl",   "stdcall",  "fastcall",
    };
    for (const char* keyword : keywords) {
        if (std::strcmp(name, keyword) == 0) return true;
    }
    return false;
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
    while (node->kind != NODE_SPECIFIERS && node->w0.node) node = node->w0.node;
    return node->loc;
}

class ParameterNamer {
public:
    explicit ParameterNamer(FrontEnd& fe) : fe_(fe) {}

    void name_parameters_of(SyntaxNode* declarator) {
        SyntaxNode* function = declarator->w0.node;
        SyntaxNode* block = function ? function->w1.node : nullptr;
        if (!block || is_void_list(block->w0.node)) return;
        int position = 0;
        for (SyntaxNode* cell = block->w0.node; cell; cell = cell->w0.node) {
            ++position;
            SyntaxNode* parameter = cell->w1.node;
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
            named->w0.node = parameter;
            cell->w1.node = named;
            if (block->w1.scope) declare_name(fe_, block->w1.scope, named);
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

void name_unnamed_parameters(FrontEnd& fe) {
    ParameterNamer namer(fe);
    for (SyntaxNode* cell : fe.function_table) {
        SyntaxNode* declarator = cell->w1.node;
        if (declarator && declarator->kind == NODE_INIT_DECLARATOR) declarator = declarator->w0.node;
        if (declarator && declarator->kind == NODE_DECLARATOR) namer.name_parameters_of(declarator);
    }
}

}  // namespace tarnwick
