// The line writer of the generated files.
#include <gtest/gtest.h>

#include "generators/out.h"

namespace tarnwick {
namespace {

TEST(Out, BlocksIndentTheirLinesByTwoBlanksPerLevel) {
    Out out;
    // line() returns the Out, so calls chain; open() with no text writes "{" at the current level
    // and then raises the level by one.
    out.line("void f(void)").open();
    // open() and close() can take their own brace text, here with a trailing blank, which appears
    // in the output as given.
    out.line("if (x)").open("{ ");
    out.line("g();");
    out.close("} ");
    // line() with no text writes a bare "\n" with no indentation, even inside a block.
    out.line().line("return;");
    out.close();
    EXPECT_EQ(out.text(), "void f(void)\n{\n  if (x)\n  { \n    g();\n  } \n\n  return;\n}\n");
    EXPECT_EQ(out.level(), 0);
}

TEST(Out, PrintedLinesStartAtTheLevelAndRawTextStandsAsItIs) {
    Out out;
    // Level 2 gives four blanks: indent() appends them and returns the line being built, so text
    // can be added with +=, and end_line() finishes it with its suffix and a newline.
    out.set_level(2);
    out.indent() += "int a";
    out.end_line(";");
    out.raw(" \n");
    // Closing from level 2 writes "  }" at level 1, then "}" at level 0; the third close writes
    // another "}" and the level stays at 0, never going negative.
    out.close().close().close();
    EXPECT_EQ(out.text(), "    int a;\n \n  }\n}\n}\n");
    EXPECT_EQ(out.level(), 0);
}

}  // namespace
}  // namespace tarnwick
