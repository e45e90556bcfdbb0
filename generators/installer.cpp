// The installer script of the finished products and the start of the Inno
// Setup compiler on it.
#include <string>

#include "driver/runner.h"
#include "generators/build_file.h"
#include "generators/generators.h"

namespace tarnwick {

namespace {

constexpr const char* MAKER_URL = "https://www.orvane.example/tarnwick";


}  // namespace

void generate_installer(Run& run) {
    const RunSettings& settings = run.settings;
    const std::string& name = settings.base_name;
    const bool reversed = settings.reverse_direction;
    // The steps after the batch files name the build folder with a closing
    // backslash; the doubled one is harmless.
    const std::string package_dir = run.names.build_dir + "\\" + "\\Wrapper_package\\";
    const std::string& product_dir = run.names.product_dir;
    const std::string& server = run.names.server;
    const std::string& wrapper = run.names.wrapper;
    // regsvr32 of the stub DLL's bitness and of the proxy DLL's bitness.
    const std::string stub_system_dir = reversed ? "system32" : "SysWOW64";
    const std::string proxy_system_dir = reversed ? "SysWOW64" : "system32";

    report_message(run.diag, msg::STARTING_PACKAGE, msg::STARTING_PACKAGE_TEXT, nullptr);
    run_command(run, "mkdir \"" + package_dir + "\" 2>nul");

    write_build_file(run, package_dir + "PreInstall.txt",
                       "This setup will install the " + name + ".dll" + " wrapper products. \n" +
                           "The server exe and proxy/stub dlls will be register.\n");
    write_build_file(run, package_dir + "PostInstall.txt",
                       "Don't move the " + server + " and the proxy/stub dlls without re-registering!\n" + "The " +
                           wrapper + " can be moved freely.\n" +
                           "The original dll is expected to be found either in the directory where it was located "
                           "when building this wrapper or in the installation directory of this wrapper.\n");

    const std::string guid = run.host.uuids.create();
    std::string script;
    script += "#define MyAppName \"Tarnwick " + name + "\" \n";
    script += "#define MyAppVersion \"1.0\" \n";
    script += "#define MyAppPublisher \"Orvane\" \n";
    script += std::string("#define MyAppURL \"") + MAKER_URL + "\" \n";
    script += "\n";
    script += "[Setup] \n";
    script += "AppId={{" + guid + "} \n";
    script += "AppName={#MyAppName} \n";
    script += "AppVersion={#MyAppVersion} \n";
    script += "AppPublisher={#MyAppPublisher} \n";
    script += "AppPublisherURL={#MyAppURL} \n";
    script += "AppSupportURL={#MyAppURL} \n";
    script += "AppUpdatesURL={#MyAppURL} \n";
    script += "DefaultDirName={pf}\\{#MyAppName} \n";
    script += "DefaultGroupName={#MyAppName} \n";
    script += "InfoBeforeFile=" + package_dir + "PreInstall.txt \n";
    script += "InfoAfterFile=" + package_dir + "PostInstall.txt \n";
    script += "OutputDir=" + product_dir + "\n";
    script += "OutputBaseFilename=Wrapper_" + name + "_Setup \n";
    script += "SetupIconFile=" + run.tools.tool_install_dir + "\\tarnwick.ico \n";
    script += "Compression=lzma \n";
    script += "SolidCompression=yes \n";
    script += "PrivilegesRequired=admin \n";
    script += " \n";
    script += "[Languages] \n";
    script += "Name: \"english\"; MessagesFile: \"compiler:Default.isl\" \n";
    script += " \n";
    script += "[Files] \n";
    for (const std::string& file : {server, wrapper, name + "_proxy.dll", name + "_stub.dll", name + "_reg.bat",
                                    name + "_unreg.bat"}) {
        script += "Source: \"" + product_dir + "\\" + file + "\";" + " DestDir: \"{app}\"; Flags: ignoreversion \n";
    }
    script += " \n";
    script += "[Run] \n";
    script += "Filename: \"{app}\\" + server + "\";" + " Parameters: \"/RegServer\" \n";
    script += "Filename: \"{win}\\" + stub_system_dir + "\\regsvr32\"; Parameters: \"/s \"\"{app}\\" + name +
              "_stub.dll\"\"\" \n";
    script += "Filename: \"{win}\\" + proxy_system_dir + "\\regsvr32\"; Parameters: \"/s \"\"{app}\\" + name +
              "_proxy.dll\"\"\" \n";
    script += " \n";
    script += "[UninstallRun] \n";
    script += "Filename: \"{app}\\" + server + "\";" + " Parameters: \"/UnRegServer\" \n";
    script += "Filename: \"{win}\\" + stub_system_dir + "\\regsvr32\"; Parameters: \"/s /u \"\"{app}\\" + name +
              "_stub.dll\"\"\" \n";
    script += "Filename: \"{win}\\" + proxy_system_dir + "\\regsvr32\"; Parameters: \"/s /u \"\"{app}\\" + name +
              "_proxy.dll\"\"\" \n";
    write_build_file(run, package_dir + name + ".iss", script);

    // start returns at once: the installer compiler works in its own window.
    run_command(run, "start /min " + run.tools.installer_compiler + " /cc \"" + package_dir + name + ".iss\"");
}

}  // namespace tarnwick
