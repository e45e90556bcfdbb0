// The manifest tool stand-in. The GNU tools cannot rewrite the resources of
// a linked program, so cl embeds the manifest it writes at link time (/MANIFEST)
// and this tool checks that the program carries the given manifest as the
// named resource; -out: copies the manifest.
#include <cstdio>
#include <cstdlib>

#include "common.h"
#include "pe.h"
#include "tools.h"

namespace tarnwick::tools {
namespace {

const int manifest_resource_type = 24;  // RT_MANIFEST

// Line ends and surrounding blanks do not change a manifest's meaning.
std::string normalised(const std::string& text) {
    // Carriage returns are dropped everywhere, then leading and trailing spaces, tabs and newlines
    // are cut. "\r\n <a/>\r\n" becomes "<a/>", and text made only of blanks becomes empty.
    std::string result;
    for (char c : text) {
        if (c != '\r') {
            result += c;
        }
    }
    const auto first = result.find_first_not_of(" \t\n");
    const auto last = result.find_last_not_of(" \t\n");
    return first == std::string::npos ? std::string() : result.substr(first, last - first + 1);
}

}  // namespace

// Reads the first -manifest file and copies it to -out: if given. With -outputresource: it also
// checks that the image's manifest resource matches that file. Every failure returns 31 and
// success returns 0.
int mt_main(const std::vector<std::string>& args) {
    std::vector<std::string> manifests;
    std::string resource_target, copy_to;
    // -manifest takes every following non-option argument until the next option; only the first
    // one collected is read below.
    bool collecting_manifests = false;
    for (const auto& arg : args) {
        // An argument is treated as a file rather than an option when it names an existing file or
        // ends in .manifest, so a path starting with '/' still works.
        const bool option = !arg.empty() && (arg[0] == '-' || arg[0] == '/') && !names_existing_file(arg) &&
                            extension_of(arg) != ".manifest";
        if (!option) {
            if (collecting_manifests) {
                manifests.push_back(host_path(arg));
            } else {
                std::fprintf(stderr, "mt.exe : command line warning c10100a8: ignoring '%s'\n", arg.c_str());
            }
            continue;
        }
        collecting_manifests = false;
        if (is_option(arg, "manifest", true)) {
            collecting_manifests = true;
        } else if (auto value = option_value(arg, "outputresource:", true)) {
            resource_target = *value;
        } else if (auto value = option_value(arg, "out:", true)) {
            copy_to = host_path(*value);
        } else if (!is_option(arg, "nologo", true) && !is_option(arg, "canonicalize", true) &&
                   !is_option(arg, "nodependency", true)) {
            std::fprintf(stderr, "mt.exe : command line warning c10100a8: ignoring unknown option '%s'\n", arg.c_str());
        }
    }
    if (manifests.empty()) {
        std::fprintf(stderr, "mt.exe : command line error c10100a9: no input manifest given (-manifest)\n");
        return 31;
    }
    const auto manifest = read_file(manifests.front());
    if (!manifest) {
        std::fprintf(stderr, "mt.exe : general error c10100b1: Failed to load file \"%s\".\n",
                     manifests.front().c_str());
        return 31;
    }
    // The copy is written before the resource check, so it remains even when that check fails.
    if (!copy_to.empty() && !write_file(copy_to, *manifest)) {
        std::fprintf(stderr, "mt.exe : general error c10100b1: Failed to write file \"%s\".\n", copy_to.c_str());
        return 31;
    }
    if (resource_target.empty()) {
        return 0;
    }
    // "<file>;#<id>" or "<file>;<id>"
    int id = 1;
    std::string image_path = resource_target;
    // The last semicolon splits the target: "app.exe;#2" gives image app.exe and id 2. Without a
    // semicolon the id stays 1, and text that atoi cannot read gives 0.
    const auto semicolon = resource_target.rfind(';');
    if (semicolon != std::string::npos) {
        image_path = resource_target.substr(0, semicolon);
        std::string number = resource_target.substr(semicolon + 1);
        if (!number.empty() && number[0] == '#') {
            number.erase(0, 1);
        }
        id = std::atoi(number.c_str());
    }
    image_path = host_path(image_path);
    const auto image = read_file(image_path);
    if (!image) {
        std::fprintf(stderr, "mt.exe : general error c10100b1: Failed to load file \"%s\".\n", image_path.c_str());
        return 31;
    }
    const auto embedded = pe_resource(*image, manifest_resource_type, id);
    // A missing resource and a differing one fail the same way. The comparison ignores carriage
    // returns and surrounding blanks, and nothing is ever written into the image.
    if (!embedded || normalised(*embedded) != normalised(*manifest)) {
        std::fprintf(stderr,
                     "mt.exe : general error c101008d: Failed to write the updated manifest to the resource of "
                     "file \"%s\": this stand-in cannot change a linked program's resources; link it with "
                     "/MANIFEST so that the manifest is embedded.\n",
                     image_path.c_str());
        return 31;
    }
    return 0;
}

}  // namespace tarnwick::tools
