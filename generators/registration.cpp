// Registration of the products: the two batch files, the registration helper
// program and the registration run that starts it.
#include <string>
#include <vector>

#include "driver/runner.h"
#include "generators/build_command.h"
#include "generators/build_file.h"
#include "generators/generators.h"

namespace tarnwick {

namespace {

std::string registration_dir(const Run& run) { return run.names.build_dir + "\\Wrapper_reg\\"; }

// The steps after the batch files have always named the build folder with a
// closing backslash, which their command lines keep.
std::string registration_dir_after_batch_files(const Run& run) {
    return run.names.build_dir + "\\" + "\\Wrapper_reg\\";
}


// The helper starts every program by its full path with CreateProcess, never
// through cmd, so no character of a folder name can become a command; it
// stops at the first failed step and says which, and its exit code tells the
// registration run whether everything was registered.
std::string registration_helper_source(const RunSettings& s, const ProductNames& names) {
    const bool x = s.reverse_direction;
    // The server has the DLL's bitness; the stub DLL goes with it, the proxy
    // DLL with the other one.
    const std::string server = names.server_suffix + ".exe";
    const std::string dll32 = x ? "_proxy.dll" : "_stub.dll";
    const std::string dll64 = x ? "_stub.dll" : "_proxy.dll";
    std::string text;
    text += "#include <windows.h> \n";
    text += "#include <stdio.h> \n";
    text += "#include <string.h> \n";
    text += "\n";
    text += "#define TEXT_SIZE 4096 \n";
    text += "\n";
    text += "/* Joins up to four texts into buffer; 0 when they do not fit. */ \n";
    text += "static int join (char *buffer, const char *a, const char *b, const char *c, const char *d) \n";
    text += "{ \n";
    text += "  const char *parts[4]; \n";
    text += "  size_t used = 0, length; \n";
    text += "  int i; \n";
    text += "  parts[0] = a; parts[1] = b; parts[2] = c; parts[3] = d; \n";
    text += "  for (i = 0; i < 4; i++) \n";
    text += "  { \n";
    text += "    length = strlen (parts[i]); \n";
    text += "    if (used + length >= TEXT_SIZE) \n";
    text += "    { \n";
    text += "      fprintf (stderr, \"Path too long: %s%s%s%s\\n\", a, b, c, d); \n";
    text += "      return 0; \n";
    text += "    } \n";
    text += "    memcpy (buffer + used, parts[i], length); \n";
    text += "    used += length; \n";
    text += "  } \n";
    text += "  buffer[used] = 0; \n";
    text += "  return 1; \n";
    text += "} \n";
    text += "\n";
    text += "/* Starts program (a full path, which holds no double quote) with its \n";
    text += "   arguments and waits; 0 when it ran and ended with exit code 0. */ \n";
    text += "static int run (const char *program, const char *arguments) \n";
    text += "{ \n";
    text += "  char line[TEXT_SIZE]; \n";
    text += "  STARTUPINFOA startup; \n";
    text += "  PROCESS_INFORMATION process; \n";
    text += "  DWORD code = 1; \n";
    text += "  if (!join (line, \"\\\"\", program, \"\\\" \", arguments)) \n";
    text += "  { \n";
    text += "    return 1; \n";
    text += "  } \n";
    text += "  memset (&startup, 0, sizeof startup); \n";
    text += "  startup.cb = sizeof startup; \n";
    text += "  if (!CreateProcessA (program, line, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) \n";
    text += "  { \n";
    text += "    fprintf (stderr, \"Could not start %s (error %lu)\\n\", program, (unsigned long) GetLastError ()); \n";
    text += "    return 1; \n";
    text += "  } \n";
    text += "  WaitForSingleObject (process.hProcess, INFINITE); \n";
    text += "  if (!GetExitCodeProcess (process.hProcess, &code)) \n";
    text += "  { \n";
    text += "    code = 1; \n";
    text += "  } \n";
    text += "  CloseHandle (process.hThread); \n";
    text += "  CloseHandle (process.hProcess); \n";
    text += "  if (code != 0) \n";
    text += "  { \n";
    text += "    fprintf (stderr, \"%s %s failed with exit code %lu\\n\", program, arguments, (unsigned long) code); \n";
    text += "  } \n";
    text += "  return code != 0; \n";
    text += "} \n";
    text += "\n";
    text += "/* regsvr32 of one bitness: Windows' own folder for it when it has one \n";
    text += "   (SysWOW64 for 32 bits, Sysnative for 64 bits seen from this 32-bit \n";
    text += "   program), else system32. */ \n";
    text += "static int regsvr32 (char *path, const char *windows, const char *folder) \n";
    text += "{ \n";
    text += "  if (join (path, windows, folder, \"\\\\regsvr32.exe\", \"\") \n";
    text += "      && GetFileAttributesA (path) != INVALID_FILE_ATTRIBUTES) \n";
    text += "  { \n";
    text += "    return 1; \n";
    text += "  } \n";
    text += "  return join (path, windows, \"\\\\system32\", \"\\\\regsvr32.exe\", \"\"); \n";
    text += "} \n";
    text += "\n";
    text += "int main (int argc, char *argv[]) \n";
    text += "{ \n";
    text += "  const char *folder = \"\"; \n";
    text += "  const char *name = \"\"; \n";
    text += "  char windows[MAX_PATH]; \n";
    text += "  char server[TEXT_SIZE], dll32[TEXT_SIZE], dll64[TEXT_SIZE]; \n";
    text += "  char regsvr32_32[TEXT_SIZE], regsvr32_64[TEXT_SIZE], arguments[TEXT_SIZE]; \n";
    text += "  int reg = 1; \n";
    text += "  int log = 0; \n";
    text += "  int i; \n";
    text += "\n";
    text += "  for (i = 1; i < argc; i++) \n";
    text += "  { \n";
    text += "    const char *arg = argv[i]; \n";
    text += "    if (arg[0] != '-') \n";
    text += "    { \n";
    text += "      continue; \n";
    text += "    } \n";
    text += "    if (arg[1] == 'b' && (arg[2] == ':' || arg[2] == '=')) \n";
    text += "    { \n";
    text += "      folder = arg + 3; \n";
    text += "    } \n";
    text += "    else if (arg[1] == 'f' && (arg[2] == ':' || arg[2] == '=')) \n";
    text += "    { \n";
    text += "      name = arg + 3; \n";
    text += "    } \n";
    text += "    else if (arg[1] == 'u') \n";
    text += "    { \n";
    text += "      reg = 0; \n";
    text += "    } \n";
    text += "    else if (arg[1] == 'l') \n";
    text += "    { \n";
    text += "      log = 1; \n";
    text += "    } \n";
    text += "  } \n";
    text += "  if (name[0] == 0) \n";
    text += "  { \n";
    text += "    fprintf (stderr, \"usage: %s -f:<name> -b:<product folder> [-u] [-l]\\n\", argv[0]); \n";
    text += "    return 2; \n";
    text += "  } \n";
    text += "  if (GetWindowsDirectoryA (windows, MAX_PATH) == 0 \n";
    text += "      || !join (server, folder, name, \"" + server + "\", \"\") \n";
    text += "      || !join (dll32, folder, name, \"" + dll32 + "\", \"\") \n";
    text += "      || !join (dll64, folder, name, \"" + dll64 + "\", \"\") \n";
    text += "      || !regsvr32 (regsvr32_32, windows, \"\\\\SysWOW64\") \n";
    text += "      || !regsvr32 (regsvr32_64, windows, \"\\\\Sysnative\")) \n";
    text += "  { \n";
    text += "    return 1; \n";
    text += "  } \n";
    text += "  if (reg) \n";
    text += "  { \n";
    text += "    if (run (server, log ? \"/RegServer /Logging\" : \"/RegServer\") \n";
    text += "        || !join (arguments, \"/s \\\"\", dll32, \"\\\"\", \"\") || run (regsvr32_32, arguments) \n";
    text += "        || !join (arguments, \"/s \\\"\", dll64, \"\\\"\", \"\") || run (regsvr32_64, arguments)) \n";
    text += "    { \n";
    text += "      return 1; \n";
    text += "    } \n";
    text += "  } \n";
    text += "  else \n";
    text += "  { \n";
    text += "    if (run (server, \"/UnRegServer\") \n";
    text += "        || !join (arguments, \"/s /u \\\"\", dll32, \"\\\"\", \"\") || run (regsvr32_32, arguments) \n";
    text += "        || !join (arguments, \"/s /u \\\"\", dll64, \"\\\"\", \"\") || run (regsvr32_64, arguments)) \n";
    text += "    { \n";
    text += "      return 1; \n";
    text += "    } \n";
    text += "  } \n";
    text += "  return 0; \n";
    text += "}\n";
    return text;
}

}  // namespace

void generate_reg_batches(Run& run) {
    const RunSettings& s = run.settings;
    const ProductNames& names = run.names;
    const std::string& name = s.base_name;
    report_message(run.diag, msg::STARTING_BATCH_FILES, msg::STARTING_BATCH_FILES_TEXT, nullptr);

    const std::string reg_dir = registration_dir(run);
    run_command(run, "mkdir \"" + reg_dir + "\" 2>nul");

    // The server and the DLL of its bitness go with the 32-bit regsvr32 in the
    // normal direction; reversed, the stub is the 64-bit one.
    const std::string& server = names.server;
    const std::string& dll32 = s.reverse_direction ? names.proxy : names.stub;
    const std::string& dll64 = s.reverse_direction ? names.stub : names.proxy;

    // %~dp0 is the batch file's own folder (with its closing backslash), so the
    // files work from any current folder, such as System32 after "Run as
    // administrator"; the first failed step stops the file with a message
    // and exit code 1.
    write_build_file(run, reg_dir + name + "_reg.bat",
                  "@echo off \n"
                  "echo Registering " + name + ".exe and Proxy/Stub DLLs \n"
                  "\"%~dp0" + server + "\" /RegServer %1 %2 %3\n"
                  "if errorlevel 1 echo Registering " + server + " failed & exit /b 1\n"
                  "%windir%\\SysWOW64\\regsvr32 /s \"%~dp0" + dll32 + "\" \n"
                  "if errorlevel 1 echo Registering " + dll32 + " failed & exit /b 1\n"
                  "%windir%\\system32\\regsvr32 /s \"%~dp0" + dll64 + "\" \n"
                  "if errorlevel 1 echo Registering " + dll64 + " failed & exit /b 1\n");
    write_build_file(run, reg_dir + name + "_unreg.bat",
                  "@echo off \n"
                  "echo Unregistering " + name + ".exe and Proxy/Stub DLLs  \n"
                  "\"%~dp0" + server + "\" /UnRegServer \n"
                  "if errorlevel 1 echo Unregistering " + server + " failed & exit /b 1\n"
                  "%windir%\\SysWOW64\\regsvr32 /s /u \"%~dp0" + dll32 + "\" \n"
                  "if errorlevel 1 echo Unregistering " + dll32 + " failed & exit /b 1\n"
                  "%windir%\\system32\\regsvr32 /s /u \"%~dp0" + dll64 + "\" \n"
                  "if errorlevel 1 echo Unregistering " + dll64 + " failed & exit /b 1\n");
}

void generate_reg_helper(Run& run) {
    const RunSettings& s = run.settings;
    const Toolchain& t = run.tools;
    const std::string reg_dir = registration_dir_after_batch_files(run);
    const std::string base = reg_dir + s.base_name;
    write_build_file(run, base + "_reg.c", registration_helper_source(s, run.names));

    ClCommand command;
    command.compiler = t.cl32_command;
    command.inputs = {base + "_reg.c"};
    command.object_dir = reg_dir;
    command.includes = t.sdk_include32_flags + " " + t.vc_include_flag;
    command.compiler_flags = "/MT /DWIN32 /D_CONSOLE /D_NDEBUG /O2 /GS /Gy";
    command.link = "kernel32.lib user32.lib gdi32.lib winspool.lib comdlg32.lib advapi32.lib shell32.lib ole32.lib "
                   "oleaut32.lib uuid.lib odbc32.lib odbccp32.lib /INCREMENTAL:NO /subsystem:CONSOLE";
    command.library_paths = t.sdk_libpath32_flags + " " + t.vc_libpath32_flag;
    command.tail = " /MANIFEST /ManifestFile:\"" + base +
                   "_reg.exe.manifest\" /ALLOWISOLATION /MANIFESTUAC:\"level='requireAdministrator' uiAccess='false'\"";
    command.output = base + "_reg.exe";
    run_command(run, command.text());

    // mt runs from the SDK's tool directory: change drive, then directory.
    const std::string drive = t.sdk_bin_dir.empty() ? std::string() : t.sdk_bin_dir.substr(0, 1);
    run_command(run, drive + ": && cd " + t.sdk_bin_dir + "&& mt.exe " + "/nologo /manifest \"" + base +
                         "_reg.exe.manifest\" -outputresource:\"" + base + "_reg.exe\";1");
}

void run_registration(Run& run) {
    const RunSettings& s = run.settings;
    if (s.activate_logging) console_print(run.diag, "Activating logging\n");
    // Started directly: a path may hold any character the file system allows.
    const std::string helper = registration_dir_after_batch_files(run) + s.base_name + "_reg.exe";
    std::vector<std::string> arguments = {"-f:" + s.base_name, "-b:" + run.names.product_dir};
    if (s.activate_logging) arguments.push_back("-l");
    const int status = run_program(run, helper, arguments);
    if (status != 0) report_message(run.diag, msg::REGISTRATION_FAILED, msg::REGISTRATION_FAILED_TEXT, nullptr, status);
}

}  // namespace tarnwick
