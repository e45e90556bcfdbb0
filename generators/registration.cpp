// Registration of the products: the two batch files, the registration helper
// program and the registration run that starts it.
#include <string>

#include "driver/runner.h"
#include "generators/build_file.h"
#include "generators/generators.h"

namespace tarnwick {

namespace {

std::string registration_dir(const RunSettings& s) { return s.build_dir + "\\Wrapper_reg\\"; }


// The helper copies its arguments into fixed buffers; every copy is bounded
// and every buffer starts empty, so a long or missing argument cannot overrun
// or read garbage.
std::string registration_helper_source(const RunSettings& s) {
    const bool x = s.reverse_direction;
    std::string text;
    text += "#include <stdlib.h> \n";
    text += "#include <stdio.h> \n";
    text += "#include <string.h> \n";
    text += "\n";
    text += "#define BOUNDED_COPY(dest, src) (strncpy ((dest), (src) ? (src) : \"\", sizeof (dest) - 1), "
            "(dest)[sizeof (dest) - 1] = 0) \n";
    text += "#define BOUNDED_APPEND(dest, src) strncat ((dest), (src), sizeof (dest) - 1 - strlen (dest)) \n";
    text += "\n";
    text += "int main (int argc, char *argv[]) \n";
    text += "{ \n";
    text += "  char tmp[1024] = \"\"; \n";
    text += "  char buildpath[1024] = \"\"; \n";
    text += "  char filename[1024] = \"\"; \n";
    text += "  int reg = 1; \n";
    text += "  char *arg; \n";
    text += "  int log = 0; \n";
    text += " \n";
    text += "  int i; \n";
    text += " \n";
    text += "  for (i = 1; i < argc; i++) \n";
    text += "  { \n";
    text += "    arg = argv[i]; \n";
    text += "    switch (arg[0]) \n";
    text += "    { \n";
    text += "    case '-': \n";
    text += "      switch (arg[1]) \n";
    text += "       { \n";
    text += "      case 'b': \n";
    text += "        if (arg[2] != ':' && arg[2] != '=') \n";
    text += "        {} \n";
    text += "        else \n";
    text += "        { \n";
    text += "          BOUNDED_COPY (buildpath, arg+3); \n";
    text += "        }        break; \n";
    text += "      case 'f': \n";
    text += "        if (arg[2] != ':' && arg[2] != '=') \n";
    text += "        {} \n";
    text += "        else \n";
    text += "        { \n";
    text += "          BOUNDED_COPY (filename, arg+3); \n";
    text += "        }        break; \n";
    text += "      case 'u': \n";
    text += "        reg = 0; \n";
    text += " \n";
    text += "        break; \n";
    text += "      case 'l': \n";
    text += "        log = 1; \n";
    text += " \n";
    text += "        break; \n";
    text += "      default: \n";
    text += "        break; \n";
    text += "      } \n";
    text += "    default: \n";
    text += "      break; \n";
    text += "    } \n";
    text += "  } \n";
    text += "  BOUNDED_COPY(tmp, \"\\\"\"); \n";
    text += "  BOUNDED_APPEND(tmp, buildpath); \n";
    text += "  BOUNDED_APPEND(tmp, filename); \n";
    text += "  if(reg) \n";
    text += "  { \n";
    text += x ? "    BOUNDED_APPEND(tmp, \"_64.exe\\\" /RegServer\"); \n"
              : "    BOUNDED_APPEND(tmp, \"_32.exe\\\" /RegServer\"); \n";
    text += "    if(log) \n";
    text += "    { \n";
    text += "      BOUNDED_APPEND(tmp, \" /Logging\"); \n";
    text += "    } \n";
    text += "    system(tmp); \n";
    text += "    BOUNDED_COPY(tmp, getenv(\"windir\")); \n";
    text += x ? "    BOUNDED_APPEND(tmp, \"\\\\system32\\\\regsvr32 /s \\\"\"); \n"
              : "    BOUNDED_APPEND(tmp, \"\\\\SysWOW64\\\\regsvr32 /s \\\"\"); \n";
    text += "    BOUNDED_APPEND(tmp, buildpath); \n";
    text += "    BOUNDED_APPEND(tmp, filename); \n";
    text += "    BOUNDED_APPEND(tmp, \"_stub.dll\\\"\"); \n";
    text += "    system(tmp); \n";
    text += "    BOUNDED_COPY(tmp, getenv(\"windir\")); \n";
    text += x ? "    BOUNDED_APPEND(tmp, \"\\\\SysWOW64\\\\regsvr32 /s \\\"\"); \n"
              : "    BOUNDED_APPEND(tmp, \"\\\\system32\\\\regsvr32 /s \\\"\"); \n";
    text += "    BOUNDED_APPEND(tmp, buildpath); \n";
    text += "    BOUNDED_APPEND(tmp, filename); \n";
    text += "    BOUNDED_APPEND(tmp, \"_proxy.dll\\\"\"); \n";
    text += "    system(tmp); \n";
    text += "  } \n";
    text += "  else \n";
    text += "  { \n";
    text += x ? "    BOUNDED_APPEND(tmp, \"_64.exe\\\" /UnRegServer \"); \n"
              : "    BOUNDED_APPEND(tmp, \"_32.exe\\\" /UnRegServer \"); \n";
    text += "    system(tmp); \n";
    text += "    BOUNDED_COPY(tmp, getenv(\"windir\")); \n";
    text += x ? "    BOUNDED_APPEND(tmp, \"\\\\system32\\\\regsvr32 /s /u \\\"\"); \n"
              : "    BOUNDED_APPEND(tmp, \"\\\\SysWOW64\\\\regsvr32 /s /u \\\"\"); \n";
    text += "    BOUNDED_APPEND(tmp, buildpath); \n";
    text += "    BOUNDED_APPEND(tmp, filename); \n";
    text += "    BOUNDED_APPEND(tmp, \"_stub.dll\\\"\"); \n";
    text += "    system(tmp); \n";
    text += "    BOUNDED_COPY(tmp, getenv(\"windir\")); \n";
    text += x ? "    BOUNDED_APPEND(tmp, \"\\\\SysWOW64\\\\regsvr32 /s /u \\\"\"); \n"
              : "    BOUNDED_APPEND(tmp, \"\\\\system32\\\\regsvr32 /s /u \\\"\"); \n";
    text += "    BOUNDED_APPEND(tmp, buildpath); \n";
    text += "    BOUNDED_APPEND(tmp, filename); \n";
    text += "    BOUNDED_APPEND(tmp, \"_proxy.dll\\\"\"); \n";
    text += "    system(tmp); \n";
    text += "  } \n";
    text += "  return 1; \n";
    text += "}\n";
    return text;
}

}  // namespace

void generate_reg_batches(Run& run) {
    RunSettings& s = run.settings;
    const std::string& name = s.base_name;
    report_message(run.diag, msg::STARTING_BATCH_FILES, msg::STARTING_BATCH_FILES_TEXT, nullptr);

    if (!s.output_dir.empty() && s.output_dir.back() != '\\') s.output_dir += "\\";
    s.output_dir += "Wrapper_" + name + "\\";
    const std::string reg_dir = registration_dir(s);
    run_command(run, "mkdir \"" + reg_dir + "\" 2>nul");
    s.build_dir += "\\";

    // The server and the DLL of its bitness go with the 32-bit regsvr32 in the
    // normal direction; reversed, the stub is the 64-bit one.
    const std::string server = name + (s.reverse_direction ? "_64.exe" : "_32.exe");
    const std::string dll32 = name + (s.reverse_direction ? "_proxy.dll" : "_stub.dll");
    const std::string dll64 = name + (s.reverse_direction ? "_stub.dll" : "_proxy.dll");

    write_build_file(run, reg_dir + name + "_reg.bat",
                  "@echo off \n"
                  "echo Registering " + name + ".exe and Proxy/Stub DLLs \n"
                  "\"" + server + "\" /RegServer %1 %2 %3\n"
                  "%windir%\\SysWOW64\\regsvr32 /s \"" + dll32 + "\" \n"
                  "%windir%\\system32\\regsvr32 /s \"" + dll64 + "\" \n");
    write_build_file(run, reg_dir + name + "_unreg.bat",
                  "@echo off \n"
                  "echo Unregistering " + name + ".exe and Proxy/Stub DLLs  \n"
                  "\"" + server + "\" /UnRegServer \n"
                  "%windir%\\SysWOW64\\regsvr32 /s /u \"" + dll32 + "\" \n"
                  "%windir%\\system32\\regsvr32 /s /u \"" + dll64 + "\" \n");
}

void generate_reg_helper(Run& run) {
    const RunSettings& s = run.settings;
    const Toolchain& t = run.tools;
    const std::string reg_dir = registration_dir(s);
    const std::string base = reg_dir + s.base_name;
    write_build_file(run, base + "_reg.c", registration_helper_source(s));

    run.command_buffer = t.cl32_command + "\"" + base + "_reg.c\" " + "/Fo\"" + reg_dir + "\\\" " +
                         t.sdk_include32_flags + " " + t.vc_include_flag +
                         " /MT /DWIN32 /D_CONSOLE /D_NDEBUG /O2 /GS /Gy /nologo /link "
                         "kernel32.lib user32.lib gdi32.lib winspool.lib comdlg32.lib advapi32.lib shell32.lib "
                         "ole32.lib oleaut32.lib uuid.lib odbc32.lib odbccp32.lib /INCREMENTAL:NO /subsystem:CONSOLE " +
                         t.sdk_libpath32_flags + " " + t.vc_libpath32_flag + " /MANIFEST /ManifestFile:\"" + base +
                         "_reg.exe.manifest\" /ALLOWISOLATION /MANIFESTUAC:\"level='requireAdministrator' "
                         "uiAccess='false'\" /OUT:\"" + base + "_reg.exe\"";
    run_command(run, run.command_buffer);

    // mt runs from the SDK's tool directory: change drive, then directory.
    const std::string drive = t.sdk_bin_dir.empty() ? std::string() : t.sdk_bin_dir.substr(0, 1);
    run.command_buffer = drive + ": && cd " + t.sdk_bin_dir + "&& mt.exe " + "/nologo /manifest \"" + base +
                         "_reg.exe.manifest\" -outputresource:\"" + base + "_reg.exe\";1";
    run_command(run, run.command_buffer);
}

void run_registration(Run& run) {
    const RunSettings& s = run.settings;
    if (s.activate_logging) console_print(run.diag, "Activating logging\n");
    std::string helper = s.build_dir + "Wrapper_reg";
    quote_path_components(helper);
    run.command_buffer = helper + "\\\\\\\"" + s.base_name + "_reg.exe\" -f:" + s.base_name + " -b:\"" +
                         s.output_dir + "\\\"" + (s.activate_logging ? " -l" : "");
    run_command(run, run.command_buffer);
}

}  // namespace tarnwick
