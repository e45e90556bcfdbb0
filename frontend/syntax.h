// The syntax tree of a parsed header: one node record for every construct,
// the node kinds with their numbers, list types, name classes and the bit
// sets of declaration specifiers.
//
// Every node has six payload words w0..w5 whose meaning depends on `kind`
// (see the table beside each kind). A word holds a node reference, a text
// reference, a scope table or a small integer. The six words are contiguous
// and start the record, so a NODE_CONSTANT keeps its ConstValue in their
// bytes: use node_payload() with memcpy and check
// sizeof(ConstValue) <= NODE_PAYLOAD_BYTES where ConstValue is defined.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/diagnostics.h"

namespace tarnwick {

struct SyntaxNode;
struct ScopeTable;

// One payload word. Read the member that the node kind says was stored.
union NodeWord {
    SyntaxNode* node;
    const char* text;
    ScopeTable* scope;
    intptr_t number;
};

struct SyntaxNode {
    NodeWord w0, w1, w2, w3, w4, w5;
    int32_t kind;
    uint8_t tag;
    SourceLocation loc;
};

constexpr size_t NODE_PAYLOAD_BYTES = 6 * sizeof(NodeWord);
static_assert(offsetof(SyntaxNode, w5) == 5 * sizeof(NodeWord), "payload words are contiguous");

inline void* node_payload(SyntaxNode* node) { return &node->w0; }
inline const void* node_payload(const SyntaxNode* node) { return &node->w0; }

// A list or a declarator while the parser carries it: first and last element
// (for a declarator: the declared-name node and the last node of its chain).
struct NodeList {
    SyntaxNode* head;
    SyntaxNode* tail;
};

// An interned identifier: its text (compare references, not bytes) and its
// bucket in the name table.
struct NamePair {
    const char* text;
    intptr_t bucket;
};

// Named nodes keep the name text in w1 and the bucket in w2.
inline const char* node_name(const SyntaxNode* node) { return node->w1.text; }
inline intptr_t node_name_bucket(const SyntaxNode* node) { return node->w2.number & 0xFFFF; }
inline void set_node_name(SyntaxNode* node, NamePair name) {
    node->w1.text = name.text;
    node->w2.number = name.bucket;
}

// Node kinds (SyntaxNode::kind). 52 and 54 are never made.
constexpr int32_t NODE_LIST = 1;             // tag list type; w0 next cell, w1 element
constexpr int32_t NODE_CONSTANT = 2;         // w0..w5 the ConstValue
constexpr int32_t NODE_STRING = 3;           // w0 decoded bytes, w1 1 when wide
constexpr int32_t NODE_NAME = 4;             // name
constexpr int32_t NODE_SUBSCRIPT = 5;        // w0 array (designator: previous), w1 index
constexpr int32_t NODE_CALL = 6;             // w0 function, w1 first LIST_ARGUMENTS cell
constexpr int32_t NODE_ARROW = 7;            // tag 1 when itself an operand of member access; w0 object, name
constexpr int32_t NODE_DOT = 8;              // as NODE_ARROW; designator: w0 previous, name
constexpr int32_t NODE_POSTFIX_STEP = 9;     // tag '+'/'-'; w0 operand
constexpr int32_t NODE_PREFIX_STEP = 10;     // tag '+'/'-'; w0 operand
constexpr int32_t NODE_ADDRESS = 11;         // w0 operand
constexpr int32_t NODE_INDIRECT = 12;        // w0 operand
constexpr int32_t NODE_SIGN = 13;            // tag '+'/'-'; w0 operand
constexpr int32_t NODE_COMPLEMENT = 14;      // tag '~'; w0 operand
constexpr int32_t NODE_NOT = 15;             // tag '!'; w0 operand
constexpr int32_t NODE_SIZEOF = 16;          // tag ' ' expression, '(' type name, 'A'/'a' the same for __alignof; w0 operand
constexpr int32_t NODE_CAST = 17;            // w0 type name, w1 operand or first LIST_INITIALIZERS cell
constexpr int32_t NODE_MUL_DIV = 18;         // tag '*' '/'; w0 left, w1 right
constexpr int32_t NODE_INT_OP = 19;          // tag '%' 'L' 'R' '&' '^' '|'
constexpr int32_t NODE_ADD_COMPARE = 20;     // tag '+' '-' '<' '>' '(' ')' '=' '!' 'A' 'O'
constexpr int32_t NODE_CONDITIONAL = 21;     // tag '?': w0 condition, w1 inner; ':': w0 true, w1 false
constexpr int32_t NODE_ASSIGN = 22;          // tag '=' '+' '-'; w0 target, w1 value
constexpr int32_t NODE_ASSIGN_MUL_DIV = 23;  // tag '*' '/'
constexpr int32_t NODE_ASSIGN_INT_OP = 24;   // tag '%' '<' '>' '&' '"' '!'
constexpr int32_t NODE_DECLARATOR = 25;      // tag name class; w0 first chain node, name, w3 conventions written before it
constexpr int32_t NODE_POINTER = 26;         // w0 next, w1 qualifier bits, w2 declspec_text, w3 conventions written before the "*"
constexpr int32_t NODE_BITFIELD = 27;        // tag 1 without name; w0 next, w1 width expression
constexpr int32_t NODE_ARRAY = 28;           // w0 element type, w1 size expression or none
constexpr int32_t NODE_FUNCTION = 29;        // w0 result type, w1 parameter NODE_BLOCK
constexpr int32_t NODE_STRUCT = 30;          // tag TAG_STRUCT/TAG_UNION; w0 body NODE_BLOCK or none, tag name, w3 declspec_text, w5 its packing
constexpr int32_t NODE_ENUMERATOR = 31;      // tag NAME_ENUMERATOR; w0 value expression or none, name
constexpr int32_t NODE_ENUM = 32;            // tag TAG_ENUM; w0 first LIST_ENUMERATORS cell or none, tag name, w3 declspec_text
constexpr int32_t NODE_SPECIFIERS = 33;      // w0 storage, w1 type bits, w2 qualifier bits, w3 declspec_text, w4 referenced type
constexpr int32_t NODE_INIT_DECLARATOR = 34; // w0 NODE_DECLARATOR, w1 initializer
constexpr int32_t NODE_EXPR_STMT = 35;       // w0 expr or none
constexpr int32_t NODE_DECLARATION = 36;     // w0 NODE_SPECIFIERS, w1 first LIST_DECLARATORS cell or none
constexpr int32_t NODE_IF = 37;              // w0 condition, w1 statement or NODE_ELSE
constexpr int32_t NODE_ELSE = 38;            // w0 then, w1 else
constexpr int32_t NODE_SWITCH = 39;          // w0 expr, w1 statement
constexpr int32_t NODE_WHILE = 40;           // w0 condition, w1 statement
constexpr int32_t NODE_DO = 41;              // w0 condition, w1 statement
constexpr int32_t NODE_FOR = 42;             // w0 NODE_FOR_HEAD, w1 NODE_FOR_TAIL
constexpr int32_t NODE_FOR_HEAD = 43;        // w0 initialisation, w1 condition statement
constexpr int32_t NODE_FOR_TAIL = 44;        // w0 step or none, w1 statement
constexpr int32_t NODE_GOTO = 45;            // name of the label
constexpr int32_t NODE_CONTINUE = 46;
constexpr int32_t NODE_BREAK = 47;
constexpr int32_t NODE_RETURN = 48;          // w0 expr or none
constexpr int32_t NODE_LABEL = 49;           // tag NAME_LABEL; w0 statement, name
constexpr int32_t NODE_CASE = 50;            // w0 value or none (default), w1 statement
constexpr int32_t NODE_BLOCK = 51;           // tag BLOCK_COMPOUND or 0; w0 first cell, w1 ScopeTable or none
constexpr int32_t NODE_FUNCTION_DEF = 53;    // w0 NODE_DECLARATOR, w1 body NODE_BLOCK
constexpr int32_t NODE_SCOPE_ENTRY = 55;     // w0 next entry of the bucket, w1 declared node, w2 its name text
constexpr int32_t NODE_TRY_FINALLY = 56;     // w0 guarded block, w1 termination block
constexpr int32_t NODE_TRY_EXCEPT = 57;      // w0 guarded block, w1 NODE_EXCEPT
constexpr int32_t NODE_EXCEPT = 58;          // w0 filter expr, w1 handler block
constexpr int32_t NODE_LEAVE = 59;
constexpr int32_t NODE_INIT_ITEM = 60;       // w0 designation or none, w1 initializer
constexpr int32_t NODE_ASM = 61;             // w2 the text after "__asm"
constexpr int32_t NODE_PRAGMA = 62;          // w0 the whole "#pragma" line

// NODE_SIZEOF tags of "__alignof" with an expression resp. a type name.
constexpr uint8_t ALIGNOF_EXPRESSION = 'A';
constexpr uint8_t ALIGNOF_TYPE = 'a';

// NODE_BLOCK tag of a compound statement.
constexpr uint8_t BLOCK_COMPOUND = 2;

// List types (tag of NODE_LIST).
constexpr uint8_t LIST_MEMBERS = 0x01;
constexpr uint8_t LIST_KR_DECLARATIONS = 0x02;
constexpr uint8_t LIST_BLOCK_ITEMS = 0x03;
constexpr uint8_t LIST_EXTERNALS = 0x04;
constexpr uint8_t LIST_ENUMERATORS = 0x20;
constexpr uint8_t LIST_ARGUMENTS = 0x28;
constexpr uint8_t LIST_EXPRESSIONS = 0x29;
constexpr uint8_t LIST_PARAMETERS = 0x2a;  // a last cell without element stands for "..."
constexpr uint8_t LIST_DECLARATORS = 0x2c;
constexpr uint8_t LIST_IDENTIFIERS = 0x3b;
constexpr uint8_t LIST_INITIALIZERS = 0xab;

// Name classes (tag of named nodes); the high three bits are the name space.
constexpr uint8_t NS_TAGS = 0x20;
constexpr uint8_t NS_ORDINARY = 0x40;
constexpr uint8_t NS_LABELS = 0x80;
constexpr uint8_t TAG_STRUCT = 0x24;
constexpr uint8_t TAG_UNION = 0x25;
constexpr uint8_t TAG_ENUM = 0x26;
constexpr uint8_t NAME_ENUMERATOR = 0x41;
constexpr uint8_t NAME_OBJECT = 0x42;
constexpr uint8_t NAME_FUNCTION = 0x43;
constexpr uint8_t NAME_TYPEDEF = 0x44;
constexpr uint8_t NAME_LABEL = 0x80;

// Storage classes (w0 of NODE_SPECIFIERS).
constexpr intptr_t STORAGE_NONE = 0;
constexpr intptr_t STORAGE_TYPEDEF = 1;
constexpr intptr_t STORAGE_EXTERN = 2;
constexpr intptr_t STORAGE_STATIC = 3;
constexpr intptr_t STORAGE_AUTO = 4;
constexpr intptr_t STORAGE_REGISTER = 5;

// Type bits (w1 of NODE_SPECIFIERS).
constexpr uint32_t TYPE_VOID = 0x1;
constexpr uint32_t TYPE_CHAR = 0x2;
constexpr uint32_t TYPE_SHORT = 0x4;
constexpr uint32_t TYPE_INT = 0x8;
constexpr uint32_t TYPE_LONG = 0x10;
constexpr uint32_t TYPE_SIGNED = 0x20;
constexpr uint32_t TYPE_UNSIGNED = 0x40;
constexpr uint32_t TYPE_BOOL = 0x80;
constexpr uint32_t TYPE_FLOAT = 0x100;
constexpr uint32_t TYPE_DOUBLE = 0x200;
constexpr uint32_t TYPE_IMAGINARY = 0x400;
constexpr uint32_t TYPE_COMPLEX = 0x800;
constexpr uint32_t TYPE_LONG_LONG = 0x1000;  // replaces TYPE_LONG when "long" is written twice
constexpr uint32_t TYPE_INT8 = 0x2000;
constexpr uint32_t TYPE_INT16 = 0x4000;
constexpr uint32_t TYPE_INT32 = 0x8000;
constexpr uint32_t TYPE_INT64 = 0x10000;

// Qualifier bits (w2 of NODE_SPECIFIERS, w1 of NODE_POINTER).
constexpr uint32_t QUAL_CONST = 0x1;
constexpr uint32_t QUAL_VOLATILE = 0x2;
constexpr uint32_t QUAL_INLINE = 0x4;  // "inline"
constexpr uint32_t QUAL_RESTRICT = 0x8;
constexpr uint32_t QUAL_STDCALL = 0x10;
constexpr uint32_t QUAL_CDECL = 0x20;
constexpr uint32_t QUAL_DECLSPEC = 0x40;
constexpr uint32_t QUAL_FASTCALL = 0x80;
constexpr uint32_t QUAL_VECTORCALL = 0x100;
constexpr uint32_t QUAL_THISCALL = 0x200;
constexpr uint32_t QUAL_CLRCALL = 0x400;
constexpr uint32_t QUAL_FORCEINLINE = 0x800;  // "__forceinline"
constexpr uint32_t QUAL_MS_INLINE = 0x8000;  // "__inline"

// True when a keyword list may end up with these type bits.
bool is_valid_type_combination(uint32_t type_bits);

}  // namespace tarnwick
