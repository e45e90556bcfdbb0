/*
 * Drives parse_command_line through parse(), which gives each call a fresh fake host and captures
 * the printed text, the exit code, the settings and the console state. Cases cover refusal
 * messages and exit codes, and characters that would break quoting. They also cover the help page
 * against a golden file and paths derived from the header. Option forms, tool sets, size and
 * length limits, log path handling and the identifiers names are built from are checked too.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "support/test_support.h"
#include "support/fake_host.h"

namespace tarnwick {
namespace {

struct Parsed {
    // console_hidden comes from the fake host's environment after parsing.
    int exit_code;  // -1: returned normally
    std::string output;
    RunSettings settings;
    int console_hidden;
};

// Taken by value so "tarnwick" can be put in front as argv[0]; the c_str pointers stay valid
// because arguments is not changed after they are taken.
Parsed parse(std::vector<std::string> arguments) {
    test::FakeHost fake;
    tarnwick::Run run(fake.host());
    test::CapturedOutput output;
    run.diag.out = output.stream();
    arguments.insert(arguments.begin(), "tarnwick");
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    const int code = test::exit_code_of(
        [&] { parse_command_line(run, static_cast<int>(argv.size()), argv.data()); });
    // Copies the settings out even on failure; they only mean something when exit_code is -1.
    return Parsed{code, output.text(), run.settings, fake.environment.console_hidden};
}

// Shared expected text for any over-long argument, always with EXIT_FATAL.
const std::string FATAL_4009 = "Fatal F4009: Max path is 512 characters, exiting program!\nWrapper Error";

struct FailureCase {
    std::vector<std::string> arguments;
    std::string expected_output;
    int expected_exit;
};

TEST(CommandLine, RefusesMalformedCommandLines) {
    const std::string too_long(1024, 'p');
    // A bare "-" has the string's terminator as its letter, so the expected text is built with an
    // explicit length of 36 to keep the embedded '\0'. "-b" does not take the next argument as its
    // value, and "-Ofoo" has no ':' or '=' before its value.
    const FailureCase cases[] = {
        {{"-q", "mylib.h"}, "  Unknown command line option 'q' !\n", EXIT_FAILURE},
        {{"-@"}, "  Unknown command line option '@' !\n", EXIT_FAILURE},
        {{"/F"}, "  Unknown command line option 'F' !\n", EXIT_FAILURE},
        {{"-g"}, "  Unknown command line option 'g' !\n", EXIT_FAILURE},
        {{"-J"}, "  Unknown command line option 'J' !\n", EXIT_FAILURE},
        {{"-k"}, "  Unknown command line option 'k' !\n", EXIT_FAILURE},
        {{"-N"}, "  Unknown command line option 'N' !\n", EXIT_FAILURE},
        {{"-Q"}, "  Unknown command line option 'Q' !\n", EXIT_FAILURE},
        {{"-w"}, "  Unknown command line option 'w' !\n", EXIT_FAILURE},
        {{"-Y"}, "  Unknown command line option 'Y' !\n", EXIT_FAILURE},
        {{"-z"}, "  Unknown command line option 'z' !\n", EXIT_FAILURE},
        {{"-", "mylib.h"}, std::string("  Unknown command line option '\0' !\n", 36), EXIT_FAILURE},
        {{"-b", "mylib.h"}, "  Missing value for option 'b' !\n", EXIT_FAILURE},
        {{"-Ofoo"}, "  Missing value for option 'O' !\n", EXIT_FAILURE},
        {{"-d"}, "  Missing value for option 'd' !\n", EXIT_FAILURE},
        {{"-L-x"}, "  Missing value for option 'L' !\n", EXIT_FAILURE},
        {{"-T"}, "  Missing value for option 'T' !\n", EXIT_FAILURE},
        {{"-c"}, "  Missing value for option 'c' !\n", EXIT_FAILURE},
        {{"/U"}, "  Missing value for option 'U' !\n", EXIT_FAILURE},
        {{"-t:VS2008", "mylib.h"},
         "  Invalid tool set, use selector VS2010, VS2012, VS2013, VS2015 or VS2017!\n", EXIT_FAILURE},
        {{"-t=", "mylib.h"}, "  Invalid tool set, use selector VS2010, VS2012, VS2013, VS2015 or VS2017!\n",
         EXIT_FAILURE},
        {{"-T:VS20190"}, "  Invalid tool set, use selector VS2010, VS2012, VS2013, VS2015 or VS2017!\n",
         EXIT_FAILURE},
        {{"a.h", "b.h"}, "  Too many comand line parameters !\n", EXIT_FAILURE},
        {{}, "  Not enough command line parameters !\n", EXIT_FAILURE},
        {{"-v", "-x"}, "  Not enough command line parameters !\n", EXIT_FAILURE},
        {{too_long}, FATAL_4009, EXIT_FATAL},
        {{"-o:" + too_long, "mylib.h"}, FATAL_4009, EXIT_FATAL},
        // The first error ends the run.
        {{"-q", "-b"}, "  Unknown command line option 'q' !\n", EXIT_FAILURE},
        {{"a.h", "b.h", "-q"}, "  Too many comand line parameters !\n", EXIT_FAILURE},
    };
    for (const FailureCase& c : cases) {
        const Parsed parsed = parse(c.arguments);
        // Cut to 20 characters so the 1024-character case does not flood the failure message.
        const std::string label = c.arguments.empty() ? "(none)" : c.arguments[0].substr(0, 20);
        EXPECT_EQ(parsed.output, c.expected_output) << label;
        EXPECT_EQ(parsed.exit_code, c.expected_exit) << label;
    }
}

// A quote or control character would end the quoting of the path inside the
// command lines built from it.
TEST(CommandLine, RefusesPathsThatWouldBreakCommandQuoting) {
    // Quote, line feed, carriage return, tab and escape are each refused, naming the option letter
    // or the header file.
    const FailureCase cases[] = {
        {{"-o:C:\\out\" & del x & \"", "mylib.h"}, "  Invalid character in path of option 'o' !\n", EXIT_FAILURE},
        {{"-B=a\nb", "mylib.h"}, "  Invalid character in path of option 'B' !\n", EXIT_FAILURE},
        {{"-d:lib\r.dll", "mylib.h"}, "  Invalid character in path of option 'd' !\n", EXIT_FAILURE},
        {{"-L:log\t.txt", "mylib.h"}, "  Invalid character in path of option 'L' !\n", EXIT_FAILURE},
        {{"my\"lib.h"}, "  Invalid character in path of header file !\n", EXIT_FAILURE},
        {{"dir\x1b/mylib.h"}, "  Invalid character in path of header file !\n", EXIT_FAILURE},
    };
    for (const FailureCase& c : cases) {
        const Parsed parsed = parse(c.arguments);
        EXPECT_EQ(parsed.output, c.expected_output) << c.arguments[0];
        EXPECT_EQ(parsed.exit_code, c.expected_exit) << c.arguments[0];
    }
    // Blanks and other printable characters are fine.
    EXPECT_EQ(parse({"-o:C:\\my out (x86)\\", "C:\\my dir\\lib'1.h"}).exit_code, -1);
}

TEST(CommandLine, HelpPageIsPrintedExactly) {
    // Read from the source tree at test time; the assert keeps a missing file from matching an
    // empty output.
    const std::string golden = test::read_file(TARNWICK_SOURCE_DIR "/tests/unit/driver/help_page.golden");
    ASSERT_FALSE(golden.empty());
    // All five spellings print the same page and exit with EXIT_OK.
    for (const char* option : {"-h", "/?", "-H", "-?", "/help"}) {
        const Parsed parsed = parse({option});
        EXPECT_EQ(parsed.output, golden) << option;
        EXPECT_EQ(parsed.exit_code, EXIT_OK) << option;
    }
}

TEST(CommandLine, BannerGivesTheVersionToAScanner) {
    const Parsed parsed = parse({"-h"});
    char version[64] = {};
    // The banner's fixed words must match, then %63s reads the version up to the next blank,
    // leaving room for the terminator in the 64-byte buffer.
    ASSERT_EQ(std::sscanf(parsed.output.c_str(), "Orvane Tarnwick V %63s ", version), 1);
    EXPECT_STREQ(version, TARNWICK_VERSION);
}

TEST(CommandLine, HelpTakesEffectInOrder) {
    // Options before help take effect (verbose is set), those after it do not (reverse stays off),
    // and the unknown -q after it is never reported.
    const Parsed parsed = parse({"-v", "-h", "-x", "-q"});
    EXPECT_EQ(parsed.exit_code, EXIT_OK);
    EXPECT_TRUE(parsed.settings.verbose());
    EXPECT_FALSE(parsed.settings.reverse_direction);
    EXPECT_EQ(parsed.output.find("Unknown"), std::string::npos);
}

struct DerivationCase {
    const char* header;
    const char* dir;
    const char* file;
    const char* base;
    const char* dll;
};

TEST(CommandLine, DerivesPathsFromTheHeader) {
    // The folder runs up to and including the last separator of either kind, and the base name
    // drops only the text after the file name's last dot. For example, C:\a.b\lib.x64.h gives
    // lib.x64 and C:\a.b\lib.x64.dll. A name without a dot keeps its whole name. Build and output
    // folders default to the header's folder.
    const DerivationCase cases[] = {
        {"C:\\work\\api\\mylib.h", "C:\\work\\api\\", "mylib.h", "mylib", "C:\\work\\api\\mylib.dll"},
        {"mylib.h", "", "mylib.h", "mylib", "mylib.dll"},
        {"C:\\a.b\\lib.x64.h", "C:\\a.b\\", "lib.x64.h", "lib.x64", "C:\\a.b\\lib.x64.dll"},
        {"noext", "", "noext", "noext", "noext.dll"},
        // Forward slashes separate as well, also mixed with backslashes.
        {"work/api/mylib.h", "work/api/", "mylib.h", "mylib", "work/api/mylib.dll"},
        {"C:\\work/api\\sub.d/mylib.h", "C:\\work/api\\sub.d/", "mylib.h", "mylib", "C:\\work/api\\sub.d/mylib.dll"},
        {"C:/work\\mylib.h", "C:/work\\", "mylib.h", "mylib", "C:/work\\mylib.dll"},
    };
    for (const DerivationCase& c : cases) {
        const Parsed parsed = parse({c.header});
        ASSERT_EQ(parsed.exit_code, -1) << c.header;
        EXPECT_EQ(parsed.output, "") << c.header;
        EXPECT_EQ(parsed.settings.header_path, c.header);
        EXPECT_EQ(parsed.settings.header_dir, c.dir) << c.header;
        EXPECT_EQ(parsed.settings.header_file_name, c.file) << c.header;
        EXPECT_EQ(parsed.settings.base_name, c.base) << c.header;
        EXPECT_EQ(parsed.settings.dll_path, c.dll) << c.header;
        EXPECT_EQ(parsed.settings.build_dir, c.dir) << c.header;
        EXPECT_EQ(parsed.settings.output_dir, c.dir) << c.header;
    }
}

TEST(CommandLine, AbsolutePosixPathsAreHeadersNotOptions) {
    // "/v" and "/o=..." are taken as options while "/work/api/mylib.h" is taken as the header.
    const Parsed absolute = parse({"/v", "/o=/srv/out/", "/work/api/mylib.h"});
    EXPECT_EQ(absolute.exit_code, -1) << absolute.output;
    EXPECT_EQ(absolute.settings.header_path, "/work/api/mylib.h");
    EXPECT_EQ(absolute.settings.header_dir, "/work/api/");
    EXPECT_EQ(absolute.settings.output_dir, "/srv/out/");
    EXPECT_TRUE(absolute.settings.verbose());
    // A slash after the value separator belongs to the value.
    EXPECT_EQ(parse({"/d:C:/bin/real.dll", "mylib.h"}).settings.dll_path, "C:/bin/real.dll");
}

TEST(CommandLine, PathOptionsAndTheHeaderInEitherOrder) {
    Parsed before = parse({"-d:X:\\bin\\real.dll", "-b:X:\\build", "-o=X:\\out", "C:\\h\\mylib.h"});
    // Options before or after the header give the same settings.
    Parsed after = parse({"C:\\h\\mylib.h", "-d:X:\\bin\\real.dll", "-b:X:\\build", "-o=X:\\out"});
    for (const Parsed* parsed : {&before, &after}) {
        EXPECT_EQ(parsed->exit_code, -1);
        EXPECT_EQ(parsed->settings.dll_path, "X:\\bin\\real.dll");
        EXPECT_EQ(parsed->settings.build_dir, "X:\\build");
        EXPECT_EQ(parsed->settings.output_dir, "X:\\out");
        EXPECT_EQ(parsed->settings.header_dir, "C:\\h\\");
    }
    // An explicitly empty output path is replaced by the header's directory
    // only when it comes first.
    EXPECT_EQ(parse({"-o:", "C:\\h\\mylib.h"}).settings.output_dir, "C:\\h\\");
    // After the header, the empty value given on the command line is kept.
    EXPECT_EQ(parse({"C:\\h\\mylib.h", "-o:"}).settings.output_dir, "");
    // An empty build path stays empty even before the header, unlike the output path.
    EXPECT_EQ(parse({"-b:", "C:\\h\\mylib.h"}).settings.build_dir, "");
}

TEST(CommandLine, FlagOptionsSetTheirFields) {
    // Letters match in either case and text after a flag letter is ignored (-Xyz, -Verbose);
    // together these set both option bits and hide the console.
    const Parsed parsed = parse({"-i", "/E", "-Xyz", "-r", "-a", "-p", "-s", "-Verbose", "-m:ignored", "mylib.h"});
    ASSERT_EQ(parsed.exit_code, -1);
    EXPECT_TRUE(parsed.settings.idl_only);
    EXPECT_TRUE(parsed.settings.use_existing_idl);
    EXPECT_TRUE(parsed.settings.reverse_direction);
    EXPECT_TRUE(parsed.settings.register_products);
    EXPECT_TRUE(parsed.settings.activate_logging);
    EXPECT_TRUE(parsed.settings.build_package);
    EXPECT_EQ(parsed.settings.option_flags, OPTION_SINGLE_THREADED | OPTION_VERBOSE);
    EXPECT_EQ(parsed.console_hidden, 1);

    // Defaults: no flags, tool set 0, both sizes 1024, logging off, console shown.
    const Parsed plain = parse({"mylib.h"});
    EXPECT_EQ(plain.settings.option_flags, 0u);
    EXPECT_EQ(plain.settings.toolset, 0);
    EXPECT_EQ(plain.settings.max_string_size, 1024);
    EXPECT_EQ(plain.settings.max_buffer_size, 1024);
    EXPECT_FALSE(plain.settings.logging_enabled);
    EXPECT_EQ(plain.console_hidden, 0);
}

TEST(CommandLine, ToolSetSelectors) {
    const std::pair<const char*, int> cases[] = {
        {"VS2010", 1}, {"vs2012", 2}, {"Vs2013", 3}, {"VS2015", 4}, {"vS2017", 5}, {"vs2019", 6}, {"VS2022", 7},
    };
    for (const auto& c : cases) {
        const Parsed parsed = parse({std::string("-t:") + c.first, "mylib.h"});
        EXPECT_EQ(parsed.exit_code, -1) << c.first;
        EXPECT_EQ(parsed.settings.toolset, c.second) << c.first;
    }
}

TEST(CommandLine, ReadsSizes) {
    // Leading zeros are accepted and 1048576 is the largest size taken.
    const std::pair<const char*, int32_t> cases[] = {
        {"2048", 2048}, {"1", 1}, {"1048576", 1048576}, {"007", 7},
    };
    for (const auto& c : cases) {
        const Parsed strings = parse({std::string("-c:") + c.first, "mylib.h"});
        // -c sets the string size and -u the buffer size; each leaves the other at 1024.
        const Parsed buffers = parse({std::string("/u=") + c.first, "mylib.h"});
        EXPECT_EQ(strings.exit_code, -1) << c.first;
        EXPECT_EQ(strings.settings.max_string_size, c.second) << c.first;
        EXPECT_EQ(buffers.settings.max_buffer_size, c.second) << c.first;
        EXPECT_EQ(strings.settings.max_buffer_size, 1024) << c.first;
    }
    const Parsed combined = parse({"-u:4096", "-t:VS2019", "mylib.h"});
    EXPECT_EQ(combined.settings.max_buffer_size, 4096);
    EXPECT_EQ(combined.settings.toolset, 6);
}

// A size ends up as an array bound and a copy length in generated code:
// nothing but a plain number in range is taken.
TEST(CommandLine, RefusesSizesOutOfRange) {
    // Refused: signs, leading blanks, suffixes, empty text, zero, one past 1048576 and numbers too
    // large for 64 bits.
    const char* const values[] = {"-1", "0", "1k", "abc", "", "2048x", "  77", "+12", "1048577",
                                  "99999999999", "-99999999999", "18446744073709551617"};
    for (const char* value : values) {
        for (const char* option : {"-c:", "/U="}) {
            const Parsed parsed = parse({std::string(option) + value, "mylib.h"});
            // The letter is taken as typed, so the message names 'c' or 'U'.
            const char letter = option[1];
            EXPECT_EQ(parsed.exit_code, EXIT_FAILURE) << option << value;
            EXPECT_EQ(parsed.output, std::string("  Invalid size for option '") + letter +
                                         "', use a number from 1 to 1048576 !\n")
                << option << value;
        }
    }
}

// The server opens its log in the folder COM starts it in; a relative path
// is taken from the folder of the run (the fake host's "C:\jobs").
TEST(CommandLine, RelativeLogPathIsMadeAbsolute) {
    const std::pair<const char*, const char*> cases[] = {
        {"run.log", "C:\\\\jobs\\\\run.log"},
        {"logs\\run.log", "C:\\\\jobs\\\\logs\\\\run.log"},
        {"./run.log", "C:\\\\jobs\\\\./run.log"},
        {"D:\\l\\run.log", "D:\\\\l\\\\run.log"},
        {"D:run.log", "D:run.log"},
        {"\\\\server\\share\\run.log", "\\\\\\\\server\\\\share\\\\run.log"},
        {"/var/log/run.log", "/var/log/run.log"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse({std::string("-l:") + c.first, "mylib.h"}).settings.log_path, c.second) << c.first;
    }
}

TEST(CommandLine, LogPathHasItsBackslashesDoubled) {
    const Parsed parsed = parse({"-l:C:\\logs\\run.log", "mylib.h"});
    EXPECT_EQ(parsed.settings.log_path, "C:\\\\logs\\\\run.log");
    EXPECT_TRUE(parsed.settings.logging_enabled);
}

TEST(CommandLine, LengthLimitIs1024Characters) {
    // The empty entry stands for the header argument itself.
    for (const char* option : {"-b:", "-c:", "-d:", "-l:", "-o:", "-u:", ""}) {
        // A number for the size options (leading zeros keep it small) and a
        // path from the root for the log, which stays as it is.
        const bool log = std::string(option) == "-l:";
        auto value = [log](size_t length) {
            // The limit counts the value, not the "-l:" style prefix: 1023 characters pass and
            // 1024 are fatal. The size value is 1022 zeros and a 1, which reads as 1, and the log
            // value is rooted so it gets no prefix.
            return log ? "/" + std::string(length - 1, '1') : std::string(length - 1, '0') + "1";
        };
        const std::string fits = std::string(option) + value(1023);
        const std::string too_long = std::string(option) + value(1024);
        const std::vector<std::string> accepted = *option ? std::vector<std::string>{fits, "mylib.h"}
                                                          : std::vector<std::string>{fits};
        const std::vector<std::string> refused = *option ? std::vector<std::string>{too_long, "mylib.h"}
                                                         : std::vector<std::string>{too_long};
        const Parsed ok = parse(accepted);
        EXPECT_EQ(ok.exit_code, -1) << option;
        EXPECT_EQ(ok.output, "") << option;
        const Parsed fatal = parse(refused);
        EXPECT_EQ(fatal.exit_code, EXIT_FATAL) << option;
        EXPECT_EQ(fatal.output, FATAL_4009) << option;
    }
    // The tool-set selector is only compared.
    EXPECT_EQ(parse({"-t:" + std::string(2000, 'V'), "mylib.h"}).exit_code, EXIT_FAILURE);
}

// The doubled log path must still fit; it is refused rather than cut.
TEST(CommandLine, LogPathTooLongOnceDoubledIsRefused) {
    // 511 backslashes double to 1022, and with 'x' the result is 1023; a leading backslash adds no
    // folder prefix.
    const Parsed fits = parse({"-l:" + std::string(511, '\\') + "x", "mylib.h"});
    EXPECT_EQ(fits.exit_code, -1);
    EXPECT_EQ(fits.settings.log_path.size(), 1023u);
    // 512 backslashes double to 1024, one past the limit.
    const Parsed refused = parse({"-l:" + std::string(512, '\\'), "mylib.h"});
    EXPECT_EQ(refused.exit_code, EXIT_FATAL);
    EXPECT_EQ(refused.output, FATAL_4009);
}

// Names in generated code are identifiers whatever the header is called;
// the file names stay as the user wrote them.
TEST(CommandLine, NamesInCodeAreIdentifiers) {
    struct Case {
        const char* header;
        const char* base_name;
        const char* identifier;
    } cases[] = {
        {"mylib.h", "mylib", "mylib"},
        {"C:\\api\\my lib.h", "my lib", "my_lib"},
        {"my-lib.h", "my-lib", "my_lib"},
        {"libfoo-1.2.h", "libfoo-1.2", "libfoo_1_2"},
        {"7zip.h", "7zip", "_7zip"},
        {"gr\xc3\xbc\xc3\x9f.h", "gr\xc3\xbc\xc3\x9f", "gr____"},
        {".h", "", "_"},
    };
    for (const Case& c : cases) {
        // ".h" gives an empty base name, whose identifier is "_".
        Parsed parsed = parse({c.header});
        EXPECT_EQ(parsed.settings.base_name, c.base_name) << c.header;
        const ProductNames names = product_names(parsed.settings);
        const std::string id = c.identifier;
        EXPECT_EQ(names.identifier, id) << c.header;
        EXPECT_EQ(names.server_method_prefix, "O" + id + "_") << c.header;
        EXPECT_EQ(names.this_parameter_text, "I" + id + " *This") << c.header;
        EXPECT_EQ(names.link_name, id + "_link") << c.header;
        EXPECT_EQ(names.interface_method_prefix, "I" + id + "_") << c.header;
        // File names such as the stub DLL keep the base name as the user wrote it.
        EXPECT_EQ(names.stub, c.base_name + std::string("_stub.dll")) << c.header;
    }
}

}  // namespace
}  // namespace tarnwick
