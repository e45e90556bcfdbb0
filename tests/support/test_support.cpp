/*
 * Supports the tests with five helpers. A capture stream can be read back at any point while the
 * code under test keeps writing to it. A wrapper turns a RunEnded thrown by a stage into its exit
 * code. Other helpers make fresh scratch folders under the build tree and read or write whole
 * files. The last runs the built driver through the shell with popen.
 */
#include "support/test_support.h"

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tarnwick::test {

// std::tmpfile gives an update stream that is deleted when closed; throwing here keeps a test from
// handing a null stream to the reporter.
CapturedOutput::CapturedOutput() : file_(std::tmpfile()) {
    if (!file_) throw std::runtime_error("cannot create a temporary file");
}

CapturedOutput::~CapturedOutput() { std::fclose(file_); }

// Writes always land at the end, so after the flush ftell is the size; e.g. 12 bytes written gives
// a 12-byte string, trimmed to what fread actually returned.
std::string CapturedOutput::text() const {
    std::fflush(file_);
    long end = std::ftell(file_);
    std::string content(static_cast<size_t>(end), '\0');
    std::rewind(file_);
    size_t got = std::fread(content.data(), 1, content.size(), file_);
    content.resize(got);
    // Seeks back to the end so the reporter's later writes append instead of overwriting what was
    // just read.
    std::fseek(file_, 0, SEEK_END);
    return content;
}

// Only RunEnded is caught; any other exception thrown by the stage passes on to the test.
int exit_code_of(const std::function<void()>& stage) {
    try {
        stage();
    } catch (const RunEnded& ended) {
        return ended.exit_code;
    }
    return -1;
}

std::string make_temp_dir(const std::string& name) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(TARNWICK_BINARY_DIR) / "test-tmp" / name;
    // Clears leftovers of an earlier test run so the folder starts empty.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

ProgramResult run_tarnwick(const std::string& arguments, const std::string& before, const std::string& after) {
    // The literal program path is joined to the quote at compile time; the single quotes keep a
    // build folder with blanks as one shell word, while arguments and after stay unquoted so they
    // can carry several words or redirections.
    const std::string command = before + "'" TARNWICK_BINARY_DIR "/driver/tarnwick' " + arguments + after;
    ProgramResult result{"", -1};
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
    const int status = ::pclose(pipe);
    // A child killed by a signal gives -1, as does a popen failure above, which also leaves the
    // output empty; only standard output is read.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace tarnwick::test
