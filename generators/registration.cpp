// Registration of the products: the two batch files, the registration helper
// program and the registration run that starts it.
#include <string>
#include <vector>

#include "core/runner.h"
#include "generators/build_command.h"
#include "generators/build_file.h"
#include "generators/generators.h"
#include "generators/out.h"

namespace tarnwick {

namespace {


// The helper starts every program by its full path with CreateProcess, never
// through cmd, so no character of a folder name can become a command; it
// stops at the first failed step and says which, and its exit code tells the
// registration run whether everything was registered.
std::string registration_helper_source(const RunSettings& s, const ProductNames& names) {
    // The helper is generated as C text, so both names below are fixed into its source as string
    // literals, and the direction is decided here rather than when the helper runs.
    const bool x = s.reverse_direction;
    // The server has the DLL's bitness; the stub DLL goes with it, the proxy
    // DLL with the other one.
    const std::string& server = names.server_file_suffix;
    // Example: with reverse_direction false, dll32 takes stub_file_suffix and dll64 takes
    // proxy_file_suffix, so main joins folder, name and the stub suffix and hands that path to the
    // regsvr32 found through SysWOW64.
    const std::string& dll32 = x ? names.proxy_file_suffix : names.stub_file_suffix;
    const std::string& dll64 = x ? names.stub_file_suffix : names.proxy_file_suffix;
    // Every generated line goes through Out, so open and close indent the C body by two blanks a
    // level; the helper is written at level 0 from a fresh Out.
    Out o;
    o.line("#include <windows.h> ");
    o.line("#include <stdio.h> ");
    o.line("#include <string.h> ");
    o.line();
    o.line("#define TEXT_SIZE 4096 ");
    o.line();
    o.line("/* Joins up to four texts into buffer; 0 when they do not fit. */ ");
    // The test used + length >= TEXT_SIZE keeps one byte for the closing 0. With TEXT_SIZE 4096,
    // parts of 4095 characters in all fit, while 4096 fail with the message and 0.
    o.line("static int join (char *buffer, const char *a, const char *b, const char *c, const char *d) ");
    o.open("{ ");
    o.line("const char *parts[4]; ");
    o.line("size_t used = 0, length; ");
    o.line("int i; ");
    o.line("parts[0] = a; parts[1] = b; parts[2] = c; parts[3] = d; ");
    o.line("for (i = 0; i < 4; i++) ");
    o.open("{ ");
    o.line("length = strlen (parts[i]); ");
    o.line("if (used + length >= TEXT_SIZE) ");
    o.open("{ ");
    o.line("fprintf (stderr, \"Path too long: %s%s%s%s\\n\", a, b, c, d); ");
    o.line("return 0; ");
    o.close("} ");
    o.line("memcpy (buffer + used, parts[i], length); ");
    o.line("used += length; ");
    o.close("} ");
    o.line("buffer[used] = 0; ");
    o.line("return 1; ");
    o.close("} ");
    o.line();
    o.line("/* Starts program (a full path, which holds no double quote) with its ");
    o.line("   arguments and waits; 0 when it ran and ended with exit code 0. */ ");
    o.line("static int run (const char *program, const char *arguments) ");
    o.open("{ ");
    o.line("char line[TEXT_SIZE]; ");
    o.line("STARTUPINFOA startup; ");
    o.line("PROCESS_INFORMATION process; ");
    o.line("DWORD code = 1; ");
    // For program C:\p q\s.exe and arguments /RegServer, the line becomes "C:\p q\s.exe"
    // /RegServer. The program is also given as the application name, so CreateProcessA does no
    // search.
    o.line("if (!join (line, \"\\\"\", program, \"\\\" \", arguments)) ");
    o.open("{ ");
    o.line("return 1; ");
    o.close("} ");
    o.line("memset (&startup, 0, sizeof startup); ");
    o.line("startup.cb = sizeof startup; ");
    o.line("if (!CreateProcessA (program, line, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) ");
    o.open("{ ");
    o.line("fprintf (stderr, \"Could not start %s (error %lu)\\n\", program, (unsigned long) GetLastError ()); ");
    o.line("return 1; ");
    o.close("} ");
    o.line("WaitForSingleObject (process.hProcess, INFINITE); ");
    o.line("if (!GetExitCodeProcess (process.hProcess, &code)) ");
    o.open("{ ");
    o.line("code = 1; ");
    o.close("} ");
    o.line("CloseHandle (process.hThread); ");
    o.line("CloseHandle (process.hProcess); ");
    o.line("if (code != 0) ");
    o.open("{ ");
    o.line("fprintf (stderr, \"%s %s failed with exit code %lu\\n\", program, arguments, (unsigned long) code); ");
    o.close("} ");
    // run returns nonzero on failure, the reverse of join. That is why main chains run(...)
    // directly but !join(...) in the same || expressions.
    o.line("return code != 0; ");
    o.close("} ");
    o.line();
    o.line("/* regsvr32 of one bitness: Windows' own folder for it when it has one ");
    o.line("   (SysWOW64 for 32 bits, Sysnative for 64 bits seen from this 32-bit ");
    o.line("   program), else system32. */ ");
    // Returns join's result, 1 when path is filled. If the named folder has no regsvr32.exe (as on
    // 32-bit Windows, where neither SysWOW64 nor Sysnative exists), the system32 path is used
    // unchecked, so both bitnesses may end up with the same program.
    o.line("static int regsvr32 (char *path, const char *windows, const char *folder) ");
    o.open("{ ");
    o.line("if (join (path, windows, folder, \"\\\\regsvr32.exe\", \"\") ");
    o.line("    && GetFileAttributesA (path) != INVALID_FILE_ATTRIBUTES) ");
    o.open("{ ");
    o.line("return 1; ");
    o.close("} ");
    o.line("return join (path, windows, \"\\\\system32\", \"\\\\regsvr32.exe\", \"\"); ");
    o.close("} ");
    o.line();
    // Exit codes: 0 when every step succeeded, 1 when a path did not fit or a step failed, 2 when
    // no -f name was given. Arguments that do not start with '-' and unknown letters are ignored.
    o.line("int main (int argc, char *argv[]) ");
    o.open("{ ");
    o.line("const char *folder = \"\"; ");
    o.line("const char *name = \"\"; ");
    o.line("char windows[MAX_PATH]; ");
    o.line("char server[TEXT_SIZE], dll32[TEXT_SIZE], dll64[TEXT_SIZE]; ");
    o.line("char regsvr32_32[TEXT_SIZE], regsvr32_64[TEXT_SIZE], arguments[TEXT_SIZE]; ");
    o.line("int reg = 1; ");
    o.line("int log = 0; ");
    o.line("int i; ");
    o.line();
    o.line("for (i = 1; i < argc; i++) ");
    o.open("{ ");
    o.line("const char *arg = argv[i]; ");
    o.line("if (arg[0] != '-') ");
    o.open("{ ");
    o.line("continue; ");
    o.close("} ");
    o.line("if (arg[1] == 'b' && (arg[2] == ':' || arg[2] == '=')) ");
    o.open("{ ");
    // The folder is joined straight to the name with no separator in between, so it must end in
    // its own backslash. An absent -b leaves it empty, and the paths then resolve against the
    // current folder.
    o.line("folder = arg + 3; ");
    o.close("} ");
    o.line("else if (arg[1] == 'f' && (arg[2] == ':' || arg[2] == '=')) ");
    o.open("{ ");
    o.line("name = arg + 3; ");
    o.close("} ");
    o.line("else if (arg[1] == 'u') ");
    o.open("{ ");
    o.line("reg = 0; ");
    o.close("} ");
    o.line("else if (arg[1] == 'l') ");
    o.open("{ ");
    o.line("log = 1; ");
    o.close("} ");
    o.close("} ");
    o.line("if (name[0] == 0) ");
    o.open("{ ");
    o.line("fprintf (stderr, \"usage: %s -f:<name> -b:<product folder> [-u] [-l]\\n\", argv[0]); ");
    o.line("return 2; ");
    o.close("} ");
    // Every path is built before anything runs, so a path too long for TEXT_SIZE ends the helper
    // with 1 before any registration step has changed the system.
    o.line("if (GetWindowsDirectoryA (windows, MAX_PATH) == 0 ");
    o.line("    || !join (server, folder, name, \"" + server + "\", \"\") ");
    o.line("    || !join (dll32, folder, name, \"" + dll32 + "\", \"\") ");
    o.line("    || !join (dll64, folder, name, \"" + dll64 + "\", \"\") ");
    o.line("    || !regsvr32 (regsvr32_32, windows, \"\\\\SysWOW64\") ");
    o.line("    || !regsvr32 (regsvr32_64, windows, \"\\\\Sysnative\")) ");
    o.open("{ ");
    o.line("return 1; ");
    o.close("} ");
    // The order is the server, then the 32-bit DLL, then the 64-bit DLL. || stops at the first
    // failure, and run or join has already printed which step it was. Unregistering keeps the same
    // order.
    o.line("if (reg) ");
    o.open("{ ");
    o.line("if (run (server, log ? \"/RegServer /Logging\" : \"/RegServer\") ");
    o.line("    || !join (arguments, \"/s \\\"\", dll32, \"\\\"\", \"\") || run (regsvr32_32, arguments) ");
    o.line("    || !join (arguments, \"/s \\\"\", dll64, \"\\\"\", \"\") || run (regsvr32_64, arguments)) ");
    o.open("{ ");
    o.line("return 1; ");
    o.close("} ");
    o.close("} ");
    o.line("else ");
    o.open("{ ");
    o.line("if (run (server, \"/UnRegServer\") ");
    o.line("    || !join (arguments, \"/s /u \\\"\", dll32, \"\\\"\", \"\") || run (regsvr32_32, arguments) ");
    o.line("    || !join (arguments, \"/s /u \\\"\", dll64, \"\\\"\", \"\") || run (regsvr32_64, arguments)) ");
    o.open("{ ");
    o.line("return 1; ");
    o.close("} ");
    o.close("} ");
    o.line("return 0; ");
    o.close();
    return o.text();
}

// The batch files that register and unregister the products beside them.
// %~dp0 is the batch file's own folder (with its closing backslash), so the
// files work from any current folder, such as System32 after "Run as
// administrator"; the first failed step stops the file with a message and
// exit code 1. The server and the DLL of its bitness go with the 32-bit
// regsvr32 in the normal direction; reversed, the stub is the 64-bit one.
struct BatchNames {
    // References only: a BatchNames must not outlive the strings it was built from.
    // generate_reg_batches builds it from fields of the run.
    const std::string& name;
    const std::string& server;
    const std::string& dll32;
    const std::string& dll64;
};

// %1 %2 %3 pass up to three of the batch's own arguments on to the server's /RegServer. The
// unregistering batch passes none. "if errorlevel 1" is true for any exit code of 1 or more.
std::string registering_batch(const BatchNames& b) {
    Out o;
    o.line("@echo off ");
    o.line("echo Registering " + b.name + ".exe and Proxy/Stub DLLs ");
    o.line("\"%~dp0" + b.server + "\" /RegServer %1 %2 %3");
    o.line("if errorlevel 1 echo Registering " + b.server + " failed & exit /b 1");
    o.line("%windir%\\SysWOW64\\regsvr32 /s \"%~dp0" + b.dll32 + "\" ");
    o.line("if errorlevel 1 echo Registering " + b.dll32 + " failed & exit /b 1");
    o.line("%windir%\\system32\\regsvr32 /s \"%~dp0" + b.dll64 + "\" ");
    o.line("if errorlevel 1 echo Registering " + b.dll64 + " failed & exit /b 1");
    return o.text();
}

// Same steps as registering_batch in the same order, with /UnRegServer and regsvr32 /u. The first
// failure stops the file with exit code 1.
std::string unregistering_batch(const BatchNames& b) {
    Out o;
    o.line("@echo off ");
    o.line("echo Unregistering " + b.name + ".exe and Proxy/Stub DLLs  ");
    o.line("\"%~dp0" + b.server + "\" /UnRegServer ");
    o.line("if errorlevel 1 echo Unregistering " + b.server + " failed & exit /b 1");
    o.line("%windir%\\SysWOW64\\regsvr32 /s /u \"%~dp0" + b.dll32 + "\" ");
    o.line("if errorlevel 1 echo Unregistering " + b.dll32 + " failed & exit /b 1");
    o.line("%windir%\\system32\\regsvr32 /s /u \"%~dp0" + b.dll64 + "\" ");
    o.line("if errorlevel 1 echo Unregistering " + b.dll64 + " failed & exit /b 1");
    return o.text();
}

}  // namespace

// reg_dir is concatenated straight with the batch names, so it carries its own closing separator.
// mkdir's error output is discarded, so a folder that already exists does not stop the run.
void generate_reg_batches(Run& run) {
    const RunSettings& s = run.settings;
    const ProductNames& names = run.names;
    const std::string& name = s.base_name;
    report_message(run.diag, msg::STARTING_BATCH_FILES, msg::STARTING_BATCH_FILES_TEXT, nullptr);

    const std::string& reg_dir = names.reg_dir;
    run_command(run, "mkdir \"" + reg_dir + "\" 2>nul");

    // Unlike the helper, which appends suffixes to a name, the batch files use the full product
    // file names. The pairing is the same: the stub goes to the 32-bit regsvr32 unless the
    // direction is reversed.
    const std::string& dll32 = s.reverse_direction ? names.proxy : names.stub;
    const std::string& dll64 = s.reverse_direction ? names.stub : names.proxy;
    const BatchNames batch{name, names.server, dll32, dll64};
    write_build_file(run, reg_dir + names.reg_batch, registering_batch(batch));
    write_build_file(run, reg_dir + names.unreg_batch, unregistering_batch(batch));
}

// The helper is compiled with the 32-bit compiler and SDK, which is what its Sysnative lookup
// relies on. The link writes a manifest that requires administrator rights, and the mt step then
// embeds it into the built exe as resource 1, so the compile must succeed first.
void generate_reg_helper(Run& run) {
    const RunSettings& s = run.settings;
    const Toolchain& t = run.tools;
    const ProductNames& names = run.names;
    const std::string& helper = names.reg_helper;
    write_build_file(run, names.reg_helper_source, registration_helper_source(s, names));

    ClCommand command;
    command.compiler = t.cl32_command;
    command.inputs = {names.reg_helper_source};
    command.object_dir = names.late_reg_dir;
    command.includes = t.sdk_include32_flags + " " + t.vc_include_flag;
    command.compiler_flags = "/MT /DWIN32 /D_CONSOLE /D_NDEBUG /O2 /GS /Gy";
    command.link = "kernel32.lib user32.lib gdi32.lib winspool.lib comdlg32.lib advapi32.lib shell32.lib ole32.lib "
                   "oleaut32.lib uuid.lib odbc32.lib odbccp32.lib /INCREMENTAL:NO /subsystem:CONSOLE";
    command.library_paths = t.sdk_libpath32_flags + " " + t.vc_libpath32_flag;
    command.tail = " /MANIFEST /ManifestFile:\"" + helper +
                   ".manifest\" /ALLOWISOLATION /MANIFESTUAC:\"level='requireAdministrator' uiAccess='false'\"";
    command.output = helper;
    run_command(run, command.text());

    // mt runs from the SDK's tool directory: change drive, then directory.
    const std::string drive = t.sdk_bin_dir.empty() ? std::string() : t.sdk_bin_dir.substr(0, 1);
    // cmd's cd does not switch drives without /d, hence the drive change first. Example: an
    // sdk_bin_dir of D:\kits\bin gives "D: && cd D:\kits\bin&& mt.exe ...".
    run_command(run, drive + ": && cd " + t.sdk_bin_dir + "&& mt.exe " + "/nologo /manifest \"" + helper +
                         ".manifest\" -outputresource:\"" + helper + "\";1");
}

// Always registers, since -u is never passed. With activate_logging, -l makes the helper start the
// server with /RegServer /Logging.
void run_registration(Run& run) {
    const RunSettings& s = run.settings;
    if (s.activate_logging) console_print(run.diag, "Activating logging\n");
    // Started directly: a path may hold any character the file system allows.
    const std::string& helper = run.names.reg_helper;
    std::vector<std::string> arguments = {"-f:" + s.base_name, "-b:" + run.names.product_dir};
    if (s.activate_logging) arguments.push_back("-l");
    const int status = run_program(run, helper, arguments);
    // A nonzero status is reported with its value. The helper itself exits 1 for a failed step or
    // path and 2 when it has no name.
    if (status != 0) report_message(run.diag, msg::REGISTRATION_FAILED, msg::REGISTRATION_FAILED_TEXT, nullptr, status);
}

}  // namespace tarnwick
