// The installer script of the finished products and the start of the Inno
// Setup compiler on it.
#include <string>

#include "core/runner.h"
#include "generators/build_file.h"
#include "generators/generators.h"
#include "generators/out.h"

namespace tarnwick {

namespace {

constexpr const char* MAKER_URL = "https://www.orvane.example/tarnwick";

// What the installer shows before and after it installs.
std::string pre_install_text(const std::string& name) {
    // Words the installer shows before installing. The DLL's name is the base name with ".dll"
    // added.
    Out o;
    o.line("This setup will install the " + name + ".dll" + " wrapper products. ");
    o.line("The server exe and proxy/stub dlls will be register.");
    return o.text();
}

std::string post_install_text(const ProductNames& names) {
    Out o;
    o.line("Don't move the " + names.server + " and the proxy/stub dlls without re-registering!");
    o.line("The " + names.wrapper + " can be moved freely.");
    o.line(
        "The original dll is expected to be found either in the directory where it was located "
        "when building this wrapper or in the installation directory of this wrapper.");
    return o.text();
}

// The Inno Setup script: the products, their registration after the
// installation and their unregistration before it is removed.
std::string installer_script(const Run& run, const std::string& package_dir, const std::string& guid) {
    // name is the settings' base name, used in the application's name. names supplies the product
    // file names.
    const std::string& name = run.settings.base_name;
    const ProductNames& names = run.names;
    const std::string& product_dir = names.product_dir;
    const std::string& server = names.server;
    const std::string& wrapper = names.wrapper;
    // regsvr32 of the stub DLL's bitness and of the proxy DLL's bitness.
    const bool reversed = run.settings.reverse_direction;
    // The stub and proxy are registered by the regsvr32 of opposite folders. When
    // reverse_direction is false, the stub goes through SysWOW64 and the proxy through system32;
    // reversing swaps them.
    const std::string stub_system_dir = reversed ? "system32" : "SysWOW64";
    const std::string proxy_system_dir = reversed ? "SysWOW64" : "system32";
    Out o;
    o.line("#define MyAppName \"Tarnwick " + name + "\" ");
    o.line("#define MyAppVersion \"1.0\" ");
    o.line("#define MyAppPublisher \"Orvane\" ");
    o.line(std::string("#define MyAppURL \"") + MAKER_URL + "\" ");
    o.line();
    o.line("[Setup] ");
    // In the script's syntax a doubled opening brace stands for one literal brace, so AppId reads
    // as the braced identifier.
    o.line("AppId={{" + guid + "} ");
    o.line("AppName={#MyAppName} ");
    o.line("AppVersion={#MyAppVersion} ");
    o.line("AppPublisher={#MyAppPublisher} ");
    o.line("AppPublisherURL={#MyAppURL} ");
    o.line("AppSupportURL={#MyAppURL} ");
    o.line("AppUpdatesURL={#MyAppURL} ");
    o.line("DefaultDirName={pf}\\{#MyAppName} ");
    o.line("DefaultGroupName={#MyAppName} ");
    // package_dir is joined to the file name with no separator, so it must end in one. These names
    // must match those generate_installer writes.
    o.line("InfoBeforeFile=" + package_dir + "PreInstall.txt ");
    o.line("InfoAfterFile=" + package_dir + "PostInstall.txt ");
    o.line("OutputDir=" + product_dir);
    o.line("OutputBaseFilename=" + names.setup_name + " ");
    o.line("SetupIconFile=" + run.tools.tool_install_dir + "\\tarnwick.ico ");
    o.line("Compression=lzma ");
    o.line("SolidCompression=yes ");
    o.line("PrivilegesRequired=admin ");
    o.raw(" \n");
    o.line("[Languages] ");
    o.line("Name: \"english\"; MessagesFile: \"compiler:Default.isl\" ");
    o.raw(" \n");
    o.line("[Files] ");
    // Copies each product, including both crossing report files, from product_dir into the
    // installation folder.
    for (const std::string& file : {server, wrapper, names.proxy, names.stub, names.reg_batch, names.unreg_batch,
                                    names.crossing_page, names.crossing_text}) {
        o.line("Source: \"" + product_dir + "\\" + file + "\";" + " DestDir: \"{app}\"; Flags: ignoreversion ");
    }
    o.raw(" \n");
    o.line("[Run] ");
    // After copying, the server registers itself, and then the stub and proxy are registered
    // silently. The doubled quotes keep paths with spaces whole.
    o.line("Filename: \"{app}\\" + server + "\";" + " Parameters: \"/RegServer\" ");
    o.line("Filename: \"{win}\\" + stub_system_dir + "\\regsvr32\"; Parameters: \"/s \"\"{app}\\" + names.stub +
           "\"\"\" ");
    o.line("Filename: \"{win}\\" + proxy_system_dir + "\\regsvr32\"; Parameters: \"/s \"\"{app}\\" + names.proxy +
           "\"\"\" ");
    o.raw(" \n");
    o.line("[UninstallRun] ");
    // Uninstalling undoes each registration with /UnRegServer and regsvr32 /u before the files are
    // removed.
    o.line("Filename: \"{app}\\" + server + "\";" + " Parameters: \"/UnRegServer\" ");
    o.line("Filename: \"{win}\\" + stub_system_dir + "\\regsvr32\"; Parameters: \"/s /u \"\"{app}\\" + names.stub +
           "\"\"\" ");
    o.line("Filename: \"{win}\\" + proxy_system_dir + "\\regsvr32\"; Parameters: \"/s /u \"\"{app}\\" + names.proxy +
           "\"\"\" ");
    return o.text();
}

}  // namespace

void generate_installer(Run& run) {
    const std::string& name = run.settings.base_name;
    const std::string& package_dir = run.names.package_dir;

    report_message(run.diag, msg::STARTING_PACKAGE, msg::STARTING_PACKAGE_TEXT, nullptr);
    // Redirecting errors to nul keeps mkdir quiet when the folder already exists from an earlier
    // build.
    run_command(run, "mkdir \"" + package_dir + "\" 2>nul");
    write_build_file(run, package_dir + "PreInstall.txt", pre_install_text(name));
    write_build_file(run, package_dir + "PostInstall.txt", post_install_text(run.names));
    // This identifier is made fresh here, not looked up in the registry as the IDL file's
    // identifiers are.
    const std::string guid = run.host.uuids.create();
    write_build_file(run, run.names.installer_script, installer_script(run, package_dir, guid));

    // start returns at once: the installer compiler works in its own window.
    run_command(run, "start /min " + run.tools.installer_compiler + " /cc \"" + run.names.installer_script + "\"");
}

}  // namespace tarnwick
